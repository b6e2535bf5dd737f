// The text files of the program transformation: the warp grid file (one point
// a line as axis words, "X10 Y20 Z-0.125") and the point-pair file (one pair a
// line as four numbers: source X, source Y, destination X, destination Y), and
// the fixed-decimals number text the transformation dialogs show and copy.
//
// Reading: a line is read whole, whatever its length; CR LF and a last line
// without its end are read as any other line; a UTF-8 byte-order mark at the
// start is passed over. A line starting with ";" or "/" and an empty line are
// comments. Words are separated by the space character only. Numbers follow
// the C syntax with "." as the decimal point whatever the locale; a word with
// no number reads as 0. A line holding a NaN or an infinite number is passed
// over whole.
#pragma once

#include <string>
#include <vector>

#include "core/Position9.h"

namespace Interpreter {

struct PointPair {
    double sourceX = 0.0;
    double sourceY = 0.0;
    double destX = 0.0;
    double destY = 0.0;
};

// The largest file the readers take (a point file is a few kilobytes).
constexpr size_t kTransformFileLimit = 64u * 1024u * 1024u;

// One warp line: a point with all nine axes 0 and the axes its words name
// (X Y Z A B C U V W in either case followed by a number; a later word for the
// same axis wins, other words are ignored). False when the line is a comment,
// names no axis or holds a NaN or infinite number.
bool ParseWarpLine(const std::string& line, Position9* point);

// One point-pair line: true when it holds exactly four words, read in order.
bool ParsePointPairLine(const std::string& line, PointPair* pair);

// Splits a file's bytes into lines (LF, CR LF or a lone CR end a line) after
// a leading byte-order mark, and hands each line to the callback.
void ForEachTextLine(const std::string& bytes, void (*callback)(void* user, const std::string& line), void* user);

// The points of a warp text / the pairs of a point-pair text, in file order.
std::vector<Position9> ParseWarpText(const std::string& bytes);
std::vector<PointPair> ParsePointPairText(const std::string& bytes);

// Reads a whole file. False, with the reason in error, when the path is not a
// readable file or is larger than kTransformFileLimit.
bool ReadTransformFile(const std::string& path, std::string* bytes, std::string* error);

// The point-pair text: "%.6f %.6f %.6f %.6f\n" per pair, C locale.
std::string FormatPointPairText(const std::vector<PointPair>& pairs);

// The number with exactly `decimals` (0..9) decimals: |value| scaled by
// 10^decimals plus 0.5 and cut to an integer, a point before the last
// `decimals` digits, at least one digit before it, and "-" before any
// negative value (also one that rounds to zero). NaN reads "nan".
std::string FormatFixedDecimals(double value, int decimals);

// "G10 L3 D<a0> E<b0> F<c0> I<a1> J<b1> K<c1>" with four decimals each.
std::string FormatTransformLine(double a0, double b0, double c0, double a1, double b1, double c1);

}  // namespace Interpreter
