#pragma once
// The interpreter's small C-style types: counted texts on the heap, singly
// linked lists of heap records (the subprogram folder list, split text lines,
// local numbered parameters) and the operator dialog request.
//
// Everything here is allocated with the C allocator and freed by its owner,
// like the rest of the interpreter's tables, so records can be copied and
// cleared the way the tables expect.

#include <cstddef>
#include <cwchar>

namespace Interpreter
{

// ---------------------------------------------------------------- lists

// One node of a singly linked list; the payload is owned by the list.
struct ListNodeRec
{
    void* data;
    ListNodeRec* next;
};

// Walks a list: returns the payload of node and advances node; null at the end.
void* ListNextPayload(ListNodeRec*& node);
int ListNodeCount(const ListNodeRec* head);

// ---------------------------------------------------------------- counted texts

// A heap text with its length: null with length 0 is empty; otherwise length + 1
// bytes from malloc, always terminated.
struct TextCls
{
    char* text = nullptr;
    int length = 0;

    TextCls() = default;
    ~TextCls() { Free(); }
    TextCls(const TextCls&) = delete;
    TextCls& operator=(const TextCls&) = delete;

    void Init() { text = nullptr; length = 0; }
    // Replaces the text with length characters of source (null source: empty).
    void Set(const char* source, int sourceLength);
    void Copy(const TextCls& other);
    // printf-style: expectedLength is a first guess of the result's length.
    void Format(int expectedLength, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    void Clear();
    void Free() { Clear(); }

    const char* Text() const { return text != nullptr ? text : ""; }
    int Length() const { return length; }
    bool IsEmpty() const { return text == nullptr || length == 0; }
    bool IsNotEmpty() const { return !IsEmpty(); }
    // Case-insensitive comparison over length + 1 characters.
    bool Equals(const char* name) const;
    bool Equals(const TextCls& other) const { return Equals(other.Text()); }
    bool Differs(const char* name) const { return !Equals(name); }
    bool Differs(const TextCls& other) const { return !Equals(other); }
};

// The same with wide characters.
struct WTextCls
{
    wchar_t* text = nullptr;
    int length = 0;

    WTextCls() = default;
    ~WTextCls() { Free(); }
    WTextCls(const WTextCls&) = delete;
    WTextCls& operator=(const WTextCls&) = delete;

    void Init() { text = nullptr; length = 0; }
    void Set(const wchar_t* source, int sourceLength);
    void Copy(const WTextCls& other);
    void Clear();
    void Free() { Clear(); }

    const wchar_t* Text() const { return text != nullptr ? text : L""; }
    int Length() const { return length; }
    bool IsEmpty() const { return text == nullptr || length == 0; }
    bool IsNotEmpty() const { return !IsEmpty(); }
    bool Equals(const wchar_t* name) const;
    bool Equals(const WTextCls& other) const { return Equals(other.Text()); }
    bool Differs(const wchar_t* name) const { return !Equals(name); }
    bool Differs(const WTextCls& other) const { return !Equals(other); }
};

// ASCII-only case folding comparisons over at most n characters (0 = equal).
int TextNICmp(const char* a, const char* b, size_t n);
int WTextNICmp(const wchar_t* a, const wchar_t* b, size_t n);

// ---------------------------------------------------------------- folder list

constexpr int kPathTextMax = 204800;   // characters of one folder text
constexpr int kPathMax = 4096;         // characters of one folder, terminator included

// The subprogram folders, searched first to last. SetPathList pushes each new
// folder onto the front, so the folder added last is searched first.
struct PathListCls
{
    ListNodeRec* head = nullptr;

    PathListCls() = default;
    ~PathListCls();
    PathListCls(const PathListCls&) = delete;
    PathListCls& operator=(const PathListCls&) = delete;

    int Count() const { return ListNodeCount(head); }
    ListNodeRec* First() const { return head; }
};

// Frees every folder.
void ClearPathList(PathListCls& list);
// Adds the folders of a text split at line feeds (a "\r" before the line feed
// is dropped); empty pieces are skipped. Returns the number of folders added.
int SetPathList(PathListCls& list, const wchar_t* text);
// Copies the folder at node into buffer (at most size - 1 characters and a
// terminator) and advances node. False at the end of the list.
bool NextFolder(ListNodeRec*& node, wchar_t* buffer, int size);
// Replaces the folders of target by those of source in the same order, so a
// copied interpreter searches its folders exactly as the original does.
void CopyPathList(PathListCls& target, const PathListCls& source);

// ---------------------------------------------------------------- text lines

// A list of 8-bit texts.
struct StringListCls
{
    ListNodeRec* head = nullptr;

    StringListCls() = default;
    ~StringListCls() { Clear(); }
    StringListCls(const StringListCls&) = delete;
    StringListCls& operator=(const StringListCls&) = delete;

    void Clear();
    int Count() const { return ListNodeCount(head); }
    ListNodeRec* First() const { return head; }
    // Splits text at line feeds and pushes every non-empty piece onto the
    // front (the last line comes first). Returns the pieces added.
    int SplitLines(const char* text);
    // Appends one text at the end of the list.
    void Append(const char* text);
};

// The 8-bit form of NextFolder.
bool NextText(ListNodeRec*& node, char* buffer, int size);

// ---------------------------------------------------------------- numbered lists

struct LocalNumberedEntry
{
    int index;
    double value;
};

// {index, value} pairs: a frame's local numbered parameters and the numbered
// assignments of one line. Searches move the hit to the front.
struct LocalNumberedList
{
    ListNodeRec* head = nullptr;

    LocalNumberedList() = default;
    ~LocalNumberedList() { Clear(); }
    LocalNumberedList(const LocalNumberedList&) = delete;
    LocalNumberedList& operator=(const LocalNumberedList&) = delete;

    // Value of index (moved to the front), NaN when absent.
    double Get(int index);
    // Updates the entry (0) or creates it at the front (1); -1 when out of memory.
    int Set(int index, double value);
    LocalNumberedEntry* Find(int index);
    // Copies every entry of other; returns the number copied.
    int Merge(const LocalNumberedList& other);
    // array[index] := value for every entry with 0 < index < count.
    void Apply(double* array, int count) const;
    void Clear();
    int Count() const { return ListNodeCount(head); }
    ListNodeRec* First() const { return head; }
};

// ---------------------------------------------------------------- dialog request

constexpr int kDlgTextMax = 512;

struct DlgFieldRec
{
    char label[kDlgTextMax];
    char paramName[kDlgTextMax];
    int decimals;
    double defaultValue;
    double minimum;
    double maximum;
    double value;          // NaN until the dialog sets one
};

// The operator dialog a program defines with "name," and "dlg," comments.
struct DlgRequestCls
{
    ListNodeRec* fields = nullptr;
    TextCls title;

    DlgRequestCls() = default;
    ~DlgRequestCls() { Destroy(); }
    DlgRequestCls(const DlgRequestCls&) = delete;
    DlgRequestCls& operator=(const DlgRequestCls&) = delete;

    void Destroy();
    void SetTitle(const char* text, int length) { title.Set(text, length); }
    const char* GetTitle(int* length) const;
    int FieldCount() const { return ListNodeCount(fields); }
    ListNodeRec* FirstField() const { return fields; }
    static DlgFieldRec* NextField(ListNodeRec*& node);
    // By label, without regard to case. The fields stay in the order the
    // program first named them: the order the dialog shows them in.
    DlgFieldRec* FindField(const char* label);
    // As FindField; a missing field is added after the others with decimals 3,
    // default 0, minimum -100000, maximum 100000 and no value. Null when out of memory.
    DlgFieldRec* FindOrCreateField(const char* label);
};

} // namespace Interpreter
