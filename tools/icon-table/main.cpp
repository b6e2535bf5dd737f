// icon-table PAGE... OUTDIR
//
// Converts saved pages of SVG icons into the embedded icon table: writes
// OUTDIR/IconData.h and OUTDIR/IconData.cpp anew, and prints one display name
// per icon ("Collection / Sub-category / Name") on standard output.
//
// A page is XML. Walking its elements depth-first: <h1 itemprop="name"> sets
// the collection, <h6 ng-bind="subCategory.subcategoryName"> the
// sub-category; after a sub-category, <meta itemprop="url"> whose content
// begins with the icon address prefix starts an icon, the following
// <meta itemprop="name"> names it, and the next <svg> gives its outline
// (the "d" of its first child, a <path>).
//
// Entry names are the display name without " - + . ' `", "/" becoming "_",
// then reduced to a C++ identifier (other characters removed, a leading digit
// prefixed with "_"). An icon whose outline does not parse into a non-empty
// path, or whose entry name is empty or already taken, is left out.
// A page that is not XML stops the run with "Error parsing XML: " and the
// parser's text (exit code 1; nothing is written).

#include "core/SafeFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <set>
#include <vector>

namespace
{
const char* const kAddressPrefix = "https://brevantic.example/icons/";

struct IconRecord
{
    juce::String collection, subCategory, address, name, viewBox, outline;
};

juce::String Capitalised(const juce::String& s)
{
    const juce::String t = s.trim();
    if (t.isEmpty())
        return t;
    return t.substring(0, 1).toUpperCase() + t.substring(1);
}

juce::String FirstText(const juce::XmlElement& e)
{
    const juce::XmlElement* child = e.getFirstChildElement();
    return child != nullptr && child->isTextElement() ? child->getText() : juce::String();
}

struct Walker
{
    juce::String collection, subCategory;
    bool expectOutline = false;
    std::vector<IconRecord>& records;

    void Visit(const juce::XmlElement& e)
    {
        if (!e.isTextElement())
            Element(e);
        for (const juce::XmlElement* c = e.getFirstChildElement(); c != nullptr; c = c->getNextElement())
            Visit(*c);
    }

    void Element(const juce::XmlElement& e)
    {
        const juce::String tag = e.getTagName();
        if (tag == "h1" && e.getStringAttribute("itemprop") == "name" && FirstText(e).isNotEmpty())
            collection = FirstText(e);
        else if (tag == "h6" && e.getStringAttribute("ng-bind") == "subCategory.subcategoryName" &&
                 FirstText(e).isNotEmpty())
            subCategory = FirstText(e);
        else if (subCategory.isEmpty())
            return;
        else if (tag == "meta" && e.getStringAttribute("itemprop") == "url" &&
                 e.getStringAttribute("content").startsWith(kAddressPrefix))
            records.push_back({collection, subCategory, e.getStringAttribute("content"), {}, {}, {}});
        else if (tag == "meta" && e.getStringAttribute("itemprop") == "name" && !records.empty())
        {
            records.back().name = e.getStringAttribute("content");
            expectOutline = true;
        }
        else if (tag == "svg" && expectOutline)
        {
            expectOutline = false;
            records.back().viewBox = e.getStringAttribute("viewBox");
            const juce::XmlElement* first = e.getFirstChildElement();
            while (first != nullptr && first->isTextElement() && first->getText().trim().isEmpty())
                first = first->getNextElement();
            if (first != nullptr && first->hasTagName("path"))
                records.back().outline = first->getStringAttribute("d");
        }
    }
};

juce::String EntryName(const juce::String& displayName)
{
    juce::String name;
    for (auto p = displayName.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c == '/')
            name << "_";
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name << juce::String::charToString(c);
    }
    if (name.isNotEmpty() && name[0] >= '0' && name[0] <= '9')
        name = "_" + name;
    return name;
}

// The bytes as a brace list, followed by two zero bytes.
juce::String ByteList(const juce::MemoryBlock& data)
{
    juce::String s = "{ ";
    const auto* b = static_cast<const unsigned char*>(data.getData());
    for (size_t i = 0; i < data.getSize(); ++i)
    {
        s << static_cast<int>(b[i]) << ",";
        if (i % 40 == 39)
            s << "\r\n  ";
    }
    return s + "0,0 };";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: icon-table PAGE... OUTDIR\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<IconRecord> records;
    for (int i = 1; i < argc - 1; ++i)
    {
        juce::String text;
        if (!ReadTextFile(juce::File::getCurrentWorkingDirectory().getChildFile(argv[i]), text))
        {
            std::cerr << "Cannot read " << argv[i] << "\n";
            return 1;
        }
        juce::XmlDocument document(text);
        std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
        if (root == nullptr)
        {
            const juce::String error = document.getLastParseError();
            std::cerr << "Error parsing XML: " << (error.isEmpty() ? juce::String("Unknown error") : error) << "\n";
            return 1;
        }
        Walker walker{{}, {}, false, records};
        walker.Visit(*root);
    }

    juce::String list;
    juce::String declarations = "#pragma once\r\n// The embedded icon table, generated by icon-table from "
                                "res/icons/Icons.xml; do not edit.\r\n\r\nnamespace IconData\r\n{\r\n";
    juce::String definitions = "// Generated by icon-table from res/icons/Icons.xml; do not edit.\r\n"
                               "#include \"ui/toolkit/IconData.h\"\r\n\r\n";
    std::set<juce::String> taken;
    for (const IconRecord& r : records)
    {
        const juce::String display = (r.collection.isEmpty() ? juce::String("Basic") : r.collection) + " / " +
                                     Capitalised(r.subCategory) + " / " + Capitalised(r.name);
        const juce::String name = EntryName(display);
        juce::Path path;
        if (r.outline.isNotEmpty())
            path = juce::Drawable::parseSVGPath(r.outline);
        if (name.isEmpty() || path.isEmpty() || !taken.insert(name).second)
            continue;
        list << display.substring(0, 250) << "\n";
        juce::MemoryOutputStream data;
        path.writePathToStream(data);
        declarations << "extern const char* " << name << ";\r\nextern int " << name << "Size;\r\n\r\n";
        definitions << "static const unsigned char " << name << "_[] = " << ByteList(data.getMemoryBlock())
                    << "\r\nconst char* IconData::" << name << " = (const char*)" << name << "_;\r\nint IconData::"
                    << name << "Size = sizeof(" << name << "_);\r\n\r\n";
    }
    declarations << "} // namespace IconData\r\n";

    const juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile(argv[argc - 1]);
    const std::string h = declarations.toStdString(), cpp = definitions.toStdString();
    if (!ReplaceFileSafely(outDir.getChildFile("IconData.h").getFullPathName().toStdString(), h.data(), h.size()) ||
        !ReplaceFileSafely(outDir.getChildFile("IconData.cpp").getFullPathName().toStdString(), cpp.data(),
                           cpp.size()))
    {
        std::cerr << "Cannot write the icon table into " << outDir.getFullPathName() << "\n";
        return 1;
    }
    std::cout << list;
    return 0;
}
