#pragma once
// Helpers of the DXF and HP-GL import tests: the layers of a writer as text.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "import/GCodeImportWriter.h"

namespace CADTest
{
// A number with at most four decimals, the zeros at the end removed.
inline std::string Num(double v)
{
    if (std::fabs(v) < 5e-5)
        v = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", v);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// "name: [x,y,z b; ...] [...]" per layer, layers by tool and name, joined by
// " | "; the bulge only when it is not 0, z only when it is not 0.
inline std::string Layers(const GCode_ImportWriter& writer)
{
    std::string out;
    for (ImportLayer* layer : writer.GetLayersByToolAndName())
    {
        if (!out.empty())
            out += " | ";
        out += layer->GetName().toStdString() + ":";
        for (int i = 0; i < layer->GetPathCount(); ++i)
        {
            const ImportPath* path = layer->GetPath(i);
            out += " [";
            for (int k = 0; k < path->GetPointCount(); ++k)
            {
                const ImportPoint* p = path->GetPoint(k);
                if (k > 0)
                    out += "; ";
                out += Num(p->position.x) + "," + Num(p->position.y);
                if (p->position.z != 0 && !std::isnan(p->position.z))
                    out += "," + Num(p->position.z);
                if (p->bulge != 0)
                    out += " b" + Num(p->bulge);
            }
            out += "]";
        }
    }
    return out;
}

} // namespace CADTest
