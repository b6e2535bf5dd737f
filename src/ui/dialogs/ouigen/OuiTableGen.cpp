// Builds the C++ source of the OUI vendor table from the IEEE registry's CSV
// file (Debian's ieee-data, oui.csv):
//
//   oui-table-gen INPUT OUTPUT NAME
//
// Only the MA-L rows count; every row becomes an entry in file order (the
// lookup takes the first match, so a prefix listed twice keeps its first
// name); names are kept as the registry spells them. The source defines
// NAME##Table() and NAME##Count(). A missing INPUT gives an empty table and a
// warning; a row that is not a registry row is skipped.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Splits one CSV record into its fields; quoted fields may hold commas and
// doubled quotes. False when a quote is left open (the record continues on
// the next line).
bool SplitCsv(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (quoted)
        {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            {
                field += '"';
                ++i;
            }
            else if (c == '"')
                quoted = false;
            else
                field += c;
        }
        else if (c == '"')
            quoted = true;
        else if (c == ',')
        {
            fields.push_back(field);
            field.clear();
        }
        else
            field += c;
    }
    fields.push_back(field);
    return !quoted;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Literal(const std::string& text)
{
    std::string s = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            s += '\\';
            s += static_cast<char>(c);
        }
        else if (c < 0x20 || c == 0x7f || c >= 0x80)
        {
            // Octal escapes keep the bytes whatever the compiler's source charset.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            s += buf;
        }
        else
            s += static_cast<char>(c);
    }
    return s + "\"";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: oui-table-gen INPUT OUTPUT NAME\n";
        return 2;
    }
    const std::string input = argv[1], output = argv[2], name = argv[3];
    std::ostringstream entries;
    size_t count = 0;
    std::ifstream in(input, std::ios::binary);
    if (!in)
        std::cerr << "oui-table-gen: warning: " << input
                  << " is missing (Debian package ieee-data): network adapters are listed without their makers\n";
    std::string line, record;
    std::vector<std::string> fields;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        record = record.empty() ? line : record + "\n" + line;
        if (!SplitCsv(record, fields))
            continue;
        record.clear();
        if (fields.size() < 3 || fields[0] != "MA-L" || fields[1].size() != 6)
            continue;
        int bytes[3];
        bool ok = true;
        for (int i = 0; i < 3; ++i)
        {
            const int hi = HexDigit(fields[1][2 * i]), lo = HexDigit(fields[1][2 * i + 1]);
            ok = ok && hi >= 0 && lo >= 0;
            bytes[i] = hi * 16 + lo;
        }
        if (!ok)
            continue;
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "    {{0x%02x, 0x%02x, 0x%02x}, ", bytes[0], bytes[1], bytes[2]);
        entries << prefix << Literal(fields[2]) << "},\n";
        ++count;
    }

    std::ostringstream out;
    out << "// Generated from " << input << " by oui-table-gen; do not edit.\n"
        << "#include \"ui/dialogs/Form_LogReports.h\"\n\n"
        << "namespace\n{\n"
        << "const LogReports::OuiEntry kEntries[] = {\n"
        << entries.str() << "    {{0, 0, 0}, nullptr},\n};\n} // namespace\n\n"
        << "const LogReports::OuiEntry* " << name << "Table()\n{\n    return kEntries;\n}\n\n"
        << "size_t " << name << "Count()\n{\n    return " << count << ";\n}\n";
    const std::string temp = output + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file)
        {
            std::cerr << "oui-table-gen: cannot write " << temp << "\n";
            return 1;
        }
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0)
    {
        std::cerr << "oui-table-gen: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
