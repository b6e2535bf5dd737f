#!/usr/bin/python3
"""Prints the extents and the cut length of the entities the DXF import takes
(inserts expanded), as "minx miny maxx maxy length", measured by ezdxf with
curves flattened to 0.001.

usage: /usr/bin/python3 measure.py FILE
"""
import math
import sys

from ezdxf import disassemble, recover
from ezdxf.math import Matrix44

TAKEN = {"POINT", "LINE", "ARC", "CIRCLE", "LWPOLYLINE", "POLYLINE", "SPLINE"}

doc, _ = recover.readfile(sys.argv[1])


def ellipse_points(e, m):
    # The parameters as the file gives them: ezdxf reduces an end parameter
    # of 6.28318530718 (a whole turn, rounded) to almost nothing when it
    # transforms an ellipse.
    start, end = e.dxf.start_param, e.dxf.end_param
    sweep = end - start + (2 * math.pi if end < start else 0)
    steps = 20000
    centre, major = e.dxf.center, e.dxf.major_axis
    minor = e.dxf.extrusion.cross(major).normalize(major.magnitude * e.dxf.ratio)
    params = (start + k * sweep / steps for k in range(steps + 1))
    return [m.transform(centre + major * math.cos(t) + minor * math.sin(t)) for t in params]


def expand(entities, m, out):
    for e in entities:
        kind = e.dxftype()
        if kind == "INSERT":
            if e.dxf.name in doc.blocks:
                block = doc.blocks[e.dxf.name]
                inner = Matrix44.translate(*(-block.block.dxf.base_point)) * e.matrix44() * m
                expand(block, inner, out)
        elif kind == "ELLIPSE":
            out.append(ellipse_points(e, m))
        elif kind in TAKEN:
            c = e.copy()
            c.transform(m)
            for primitive in disassemble.to_primitives([c], max_flattening_distance=0.001):
                out.append(list(primitive.vertices()))


polylines = []
expand(doc.modelspace(), Matrix44(), polylines)
lo = [math.inf, math.inf]
hi = [-math.inf, -math.inf]
length = 0.0
for points in polylines:
    for p in points:
        lo = [min(lo[0], p.x), min(lo[1], p.y)]
        hi = [max(hi[0], p.x), max(hi[1], p.y)]
    for a, b in zip(points, points[1:]):
        length += math.hypot(b.x - a.x, b.y - a.y)
print(f"{lo[0]:.6f} {lo[1]:.6f} {hi[0]:.6f} {hi[1]:.6f} {length:.6f}")
