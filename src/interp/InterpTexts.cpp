/*
 * Implements the interpreter's malloc-based texts and singly linked lists, and the folder lists,
 * text lines, numbered parameters and dialog fields stored in them. PushFront and PushBack add a
 * node that takes over a heap payload, and FreeAll later releases both with free, so a payload has
 * to be a plain malloc or calloc block. Callers walk a list through a node pointer that
 * NextFolder, NextText or ListNextPayload moves on; it dangles once the list is cleared. Adding at
 * the front or the back decides the order callers see, and looking up a numbered entry reorders
 * its list.
 */
#include "interp/InterpTexts.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

namespace Interpreter
{

// ---------------------------------------------------------------- lists

void* ListNextPayload(ListNodeRec*& node)
{
    if (node == nullptr)
        return nullptr;
    void* data = node->data;
    node = node->next;
    return data;
}

int ListNodeCount(const ListNodeRec* head)
{
    int n = 0;
    for (; head != nullptr; head = head->next)
        ++n;
    return n;
}

namespace
{

// On success the list owns data. On failure it returns null with the list unchanged, and the
// caller still has to free data. PushBack keeps the same contract.
ListNodeRec* PushFront(ListNodeRec*& head, void* data)
{
    auto* node = static_cast<ListNodeRec*>(std::malloc(sizeof(ListNodeRec)));
    if (node == nullptr)
        return nullptr;
    node->data = data;
    node->next = head;
    head = node;
    return node;
}

ListNodeRec* PushBack(ListNodeRec*& head, void* data)
{
    auto* node = static_cast<ListNodeRec*>(std::malloc(sizeof(ListNodeRec)));
    if (node == nullptr)
        return nullptr;
    node->data = data;
    node->next = nullptr;
    // link is the address of the pointer to fill, first head itself and then the next of one node
    // after another, so an empty list needs no special case. Each append walks the whole list.
    ListNodeRec** link = &head;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = node;
    return node;
}

void FreeAll(ListNodeRec*& head)
{
    while (head != nullptr)
    {
        // The link has to be read before its node is freed.
        ListNodeRec* next = head->next;
        std::free(head->data);
        std::free(head);
        head = next;
    }
}

// Moves the node after prev (or the head when prev is null) to the front.
void MoveToFront(ListNodeRec*& head, ListNodeRec* prev, ListNodeRec* node)
{
    // A null prev means node is already the head; relinking it would make it point to itself.
    if (prev == nullptr)
        return;
    prev->next = node->next;
    node->next = head;
    head = node;
}

int FoldA(int c)
{
    // Plain range arithmetic keeps the result independent of the locale. Characters outside a to
    // z, accented letters included, compare by their exact value.
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

} // namespace

int TextNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        // The cast keeps bytes above 127 positive, so they sort after ASCII whatever the sign of
        // char.
        const int ca = FoldA((unsigned char)a[i]);
        const int cb = FoldA((unsigned char)b[i]);
        if (ca != cb)
            return ca - cb;
        // Both texts are equal and end here, so nothing behind the terminators is read even when n
        // is larger.
        if (cb == 0)
            return 0;
    }
    return 0;
}

int WTextNICmp(const wchar_t* a, const wchar_t* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const long ca = FoldA((int)a[i]);
        const long cb = FoldA((int)b[i]);
        // Gives only the sign, where TextNICmp returns the difference of the two characters.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (cb == 0)
            return 0;
    }
    return 0;
}

// ---------------------------------------------------------------- counted texts

void TextCls::Set(const char* source, int sourceLength)
{
    // Clearing first means that a null source, a length of zero or less, or a failed allocation
    // leaves the text empty and not with its old contents.
    Clear();
    if (source == nullptr || sourceLength <= 0)
        return;
    char* p = static_cast<char*>(std::malloc((size_t)sourceLength + 1));
    if (p == nullptr)
        return;
    std::memcpy(p, source, (size_t)sourceLength);
    p[sourceLength] = 0;
    text = p;
    length = sourceLength;
}

void TextCls::Copy(const TextCls& other)
{
    // Set frees the old text before it reads its source, so copying a text onto itself would read
    // freed memory.
    if (&other == this)
        return;
    Set(other.text, other.length);
}

void TextCls::Format(int expectedLength, const char* format, ...)
{
    Clear();
    if (format == nullptr)
        return;
    if (expectedLength < 0)
        expectedLength = 0;
    char* p = static_cast<char*>(std::malloc((size_t)expectedLength + 1));
    if (p == nullptr)
        return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(p, (size_t)expectedLength + 1, format, args);
    va_end(args);
    if (n < 0)
    {
        std::free(p);
        return;
    }
    // vsnprintf returns the length the whole result needs, even when it had to cut it. With
    // expectedLength 4 and the result "N12345", n is 6: the block grows to 7 bytes and the text is
    // formatted again, with args restarted because the first pass used them up. With a guess of 10
    // and a result of 3, the block only shrinks to 4 bytes and its text stays as it is.
    if (n != expectedLength)
    {
        char* q = static_cast<char*>(std::realloc(p, (size_t)n + 1));
        if (q == nullptr)
        {
            std::free(p);
            return;
        }
        p = q;
        if (n > expectedLength)
        {
            // The first guess was too short: format again into the full size.
            va_start(args, format);
            std::vsnprintf(p, (size_t)n + 1, format, args);
            va_end(args);
        }
    }
    text = p;
    length = n;
}

void TextCls::Clear()
{
    std::free(text);
    text = nullptr;
    length = 0;
}

bool TextCls::Equals(const char* name) const
{
    if (name == nullptr)
        name = "";
    // The extra character brings the terminator into the comparison. "AB" against "ABC" compares
    // three characters and differs at 0 against C; without it a mere prefix would count as equal.
    return TextNICmp(Text(), name, (size_t)length + 1) == 0;
}

void WTextCls::Set(const wchar_t* source, int sourceLength)
{
    Clear();
    if (source == nullptr || sourceLength <= 0)
        return;
    auto* p = static_cast<wchar_t*>(std::malloc(((size_t)sourceLength + 1) * sizeof(wchar_t)));
    if (p == nullptr)
        return;
    std::memcpy(p, source, (size_t)sourceLength * sizeof(wchar_t));
    p[sourceLength] = 0;
    text = p;
    length = sourceLength;
}

void WTextCls::Copy(const WTextCls& other)
{
    if (&other == this)
        return;
    Set(other.text, other.length);
}

void WTextCls::Clear()
{
    std::free(text);
    text = nullptr;
    length = 0;
}

bool WTextCls::Equals(const wchar_t* name) const
{
    if (name == nullptr)
        name = L"";
    return WTextNICmp(Text(), name, (size_t)length + 1) == 0;
}

// ---------------------------------------------------------------- folder list

PathListCls::~PathListCls()
{
    ClearPathList(*this);
}

void ClearPathList(PathListCls& list)
{
    FreeAll(list.head);
}

namespace
{

wchar_t* CopyPiece(const wchar_t* start, size_t length)
{
    // A longer piece is cut to 4095 characters, so that it fits a kPathMax buffer with its
    // terminator.
    if (length > (size_t)kPathMax - 1)
        length = (size_t)kPathMax - 1;
    auto* p = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (p == nullptr)
        return nullptr;
    std::memcpy(p, start, length * sizeof(wchar_t));
    p[length] = 0;
    return p;
}

} // namespace

int SetPathList(PathListCls& list, const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    // The list is not cleared here: folders from earlier calls stay, behind the new ones. Text
    // beyond kPathTextMax characters is ignored.
    const size_t total = wcsnlen(text, (size_t)kPathTextMax);
    int added = 0;
    size_t start = 0;
    while (start < total)
    {
        // For "A\r\nB" total is 4. The first piece ends at 2 and loses its "\r", leaving A; start
        // becomes 3, and the second piece ends at total without a line feed, giving B. start is
        // then 5 and the loop ends with B in front of A.
        size_t end = start;
        while (end < total && text[end] != L'\n')
            ++end;
        size_t length = end - start;
        if (length > 0 && text[start + length - 1] == L'\r')
            --length;
        if (length > 0)
        {
            wchar_t* piece = CopyPiece(text + start, length);
            if (piece == nullptr)
                return added;
            if (PushFront(list.head, piece) == nullptr)
            {
                // The node was not created, so the piece has no owner yet. Folders added before
                // the failure stay in the list and are counted in the result.
                std::free(piece);
                return added;
            }
            ++added;
        }
        start = end + 1;
    }
    return added;
}

bool NextFolder(ListNodeRec*& node, wchar_t* buffer, int size)
{
    if (node == nullptr)
    {
        // At the end the buffer becomes an empty text, so it does not keep the previous folder.
        if (buffer != nullptr && size > 0)
            buffer[0] = 0;
        return false;
    }
    const auto* folder = static_cast<const wchar_t*>(node->data);
    if (buffer != nullptr && size > 0)
    {
        // One place is reserved for the terminator: with size 1 nothing is copied and only the 0
        // is written. A null buffer just advances the node.
        size_t n = folder != nullptr ? wcsnlen(folder, (size_t)size - 1) : 0;
        if (n > 0)
            std::memcpy(buffer, folder, n * sizeof(wchar_t));
        buffer[n] = 0;
    }
    node = node->next;
    return true;
}

void CopyPathList(PathListCls& target, const PathListCls& source)
{
    if (&target == &source)
        return;
    ClearPathList(target);
    for (const ListNodeRec* n = source.head; n != nullptr; n = n->next)
    {
        const auto* folder = static_cast<const wchar_t*>(n->data);
        wchar_t* copy = CopyPiece(folder != nullptr ? folder : L"",
                                  folder != nullptr ? wcslen(folder) : 0);
        // PushBack keeps the source order, which PushFront would reverse. copy may be null on the
        // failure path, which free accepts; target then keeps the folders copied so far.
        if (copy == nullptr || PushBack(target.head, copy) == nullptr)
        {
            std::free(copy);
            return;
        }
    }
}

// ---------------------------------------------------------------- text lines

void StringListCls::Clear()
{
    FreeAll(head);
}

namespace
{

char* CopyText(const char* start, size_t length)
{
    char* p = static_cast<char*>(std::malloc(length + 1));
    if (p == nullptr)
        return nullptr;
    std::memcpy(p, start, length);
    p[length] = 0;
    return p;
}

} // namespace

int StringListCls::SplitLines(const char* text)
{
    if (text == nullptr)
        return 0;
    const size_t total = strnlen(text, (size_t)kPathTextMax);
    int added = 0;
    size_t start = 0;
    while (start < total)
    {
        size_t end = start;
        while (end < total && text[end] != '\n')
            ++end;
        size_t length = end - start;
        if (length > 0 && text[start + length - 1] == '\r')
            --length;
        // The rest of an overlong line is dropped, not carried into another piece, because start
        // moves on from end and not from length.
        if (length > (size_t)kPathMax - 1)
            length = (size_t)kPathMax - 1;
        if (length > 0)
        {
            char* piece = CopyText(text + start, length);
            if (piece == nullptr)
                return added;
            if (PushFront(head, piece) == nullptr)
            {
                std::free(piece);
                return added;
            }
            ++added;
        }
        start = end + 1;
    }
    return added;
}

void StringListCls::Append(const char* text)
{
    if (text == nullptr)
        text = "";
    // Unlike SplitLines, this keeps an empty text as an entry and does not limit its length.
    char* copy = CopyText(text, std::strlen(text));
    if (copy != nullptr && PushBack(head, copy) == nullptr)
        std::free(copy);
}

bool NextText(ListNodeRec*& node, char* buffer, int size)
{
    if (node == nullptr)
    {
        if (buffer != nullptr && size > 0)
            buffer[0] = 0;
        return false;
    }
    const auto* text = static_cast<const char*>(node->data);
    if (buffer != nullptr && size > 0)
    {
        size_t n = text != nullptr ? strnlen(text, (size_t)size - 1) : 0;
        if (n > 0)
            std::memcpy(buffer, text, n);
        buffer[n] = 0;
    }
    node = node->next;
    return true;
}

// ---------------------------------------------------------------- numbered lists

LocalNumberedEntry* LocalNumberedList::Find(int index)
{
    ListNodeRec* prev = nullptr;
    for (ListNodeRec* n = head; n != nullptr; prev = n, n = n->next)
    {
        auto* e = static_cast<LocalNumberedEntry*>(n->data);
        if (e->index == index)
        {
            // Parameters in frequent use stay near the head and are found quickly. Because even a
            // read relinks nodes, code walking this list must not call Find, Get or Set on it
            // along the way.
            MoveToFront(head, prev, n);
            return e;
        }
    }
    return nullptr;
}

double LocalNumberedList::Get(int index)
{
    const LocalNumberedEntry* e = Find(index);
    // A stored NaN looks the same as a missing entry here; Find tells them apart.
    return e != nullptr ? e->value : std::nan("");
}

int LocalNumberedList::Set(int index, double value)
{
    if (LocalNumberedEntry* e = Find(index))
    {
        e->value = value;
        return 0;
    }
    auto* e = static_cast<LocalNumberedEntry*>(std::malloc(sizeof(LocalNumberedEntry)));
    if (e == nullptr)
        return -1;
    e->index = index;
    e->value = value;
    if (PushFront(head, e) == nullptr)
    {
        std::free(e);
        return -1;
    }
    return 1;
}

int LocalNumberedList::Merge(const LocalNumberedList& other)
{
    if (&other == this)
        return 0;
    int copied = 0;
    for (const ListNodeRec* n = other.head; n != nullptr; n = n->next)
    {
        const auto* e = static_cast<const LocalNumberedEntry*>(n->data);
        // Set puts each entry at the front, whether new or updated, so the copied entries end up
        // in the reverse of their order in other. Entries of the same index take the value from
        // other.
        if (Set(e->index, e->value) >= 0)
            ++copied;
    }
    return copied;
}

void LocalNumberedList::Apply(double* array, int count) const
{
    if (array == nullptr)
        return;
    for (const ListNodeRec* n = head; n != nullptr; n = n->next)
    {
        const auto* e = static_cast<const LocalNumberedEntry*>(n->data);
        // Slot 0 is never written, and an index outside the array is passed over without an error.
        if (e->index > 0 && e->index < count)
            array[e->index] = e->value;
    }
}

void LocalNumberedList::Clear()
{
    FreeAll(head);
}

// ---------------------------------------------------------------- dialog request

void DlgRequestCls::Destroy()
{
    FreeAll(fields);
    // Both members are left empty and usable, so the request can be filled again after Destroy.
    title.Clear();
}

const char* DlgRequestCls::GetTitle(int* length) const
{
    if (length != nullptr)
        *length = title.Length();
    return title.Text();
}

DlgFieldRec* DlgRequestCls::NextField(ListNodeRec*& node)
{
    return static_cast<DlgFieldRec*>(ListNextPayload(node));
}

DlgFieldRec* DlgRequestCls::FindField(const char* label)
{
    if (label == nullptr)
        label = "";
    for (ListNodeRec* n = fields; n != nullptr; n = n->next)
    {
        auto* f = static_cast<DlgFieldRec*>(n->data);
        // The walk leaves the nodes where they are, unlike LocalNumberedList::Find, because the
        // field order matters to the dialog.
        if (TextNICmp(f->label, label, (size_t)kDlgTextMax) == 0)
            return f;
    }
    return nullptr;
}

DlgFieldRec* DlgRequestCls::FindOrCreateField(const char* label)
{
    if (DlgFieldRec* f = FindField(label))
        return f;
    // The zeroed record already holds an empty label and paramName, so a null label needs no copy;
    // FindField finds that field again because it treats null as "".
    auto* f = static_cast<DlgFieldRec*>(std::calloc(1, sizeof(DlgFieldRec)));
    if (f == nullptr)
        return nullptr;
    if (label != nullptr)
    {
        const size_t n = strnlen(label, (size_t)kDlgTextMax - 1);
        std::memcpy(f->label, label, n);
        f->label[n] = 0;
    }
    f->decimals = 3;
    f->defaultValue = 0;
    f->minimum = -100000;
    f->maximum = 100000;
    f->value = std::nan("");
    if (PushBack(fields, f) == nullptr)
    {
        std::free(f);
        return nullptr;
    }
    return f;
}

} // namespace Interpreter
