/*
 * Keeps named doubles in the order they were added and hands out the addresses of their storage,
 * so a caller can read and write a value without another search. Every access by name goes through
 * Find, a linear scan that respects letter case. Add and AddAddress run it before inserting, which
 * keeps names unique. The resolver is only stored for others to fetch.
 */
#include "expr/ValueList.h"

#include "expr/ExprException.h"

namespace ExprEval {

ValueListItem::ValueListItem(const std::string& name, bool constant, bool resolved, double value)
    : name_(name), constant_(constant), resolved_(resolved), value_(value), address_(nullptr), default_(value)
{
}

ValueListItem::ValueListItem(const std::string& name, double* address, bool constant, double value, bool resolved)
    : name_(name), constant_(constant), resolved_(resolved), value_(value), address_(address), default_(value)
{
    // A null address must be refused: GetAddress reads a null address_ as "own storage", so the
    // item would work but share nothing with the outside.
    if (address == nullptr)
        throw NullPointerException("ValueListItem::ValueListItem");
    *address = value;
}

ValueListItem* ValueList::Find(const std::string& name) const
{
    // std::string equality compares the length and then the bytes.
    for (const auto& item : items_)
        if (item->GetName() == name)
            return item.get();
    return nullptr;
}

void ValueList::Add(const std::string& name, double value, bool constant, bool resolved)
{
    if (Find(name) != nullptr)
        throw AlreadyExistsException(name);
    items_.push_back(std::make_unique<ValueListItem>(name, constant, resolved, value));
}

void ValueList::AddAddress(const std::string& name, double* address, double value, bool constant)
{
    if (Find(name) != nullptr)
        throw AlreadyExistsException(name);
    if (address == nullptr)
        throw NullPointerException("ValueList::AddAddress");
    // Make room first so that a failed allocation leaves the outside double alone.
    items_.reserve(items_.size() + 1);
    // The constructor writes through address as its last step, after the item is allocated and the
    // name copied; with the slot reserved, push_back cannot fail after that write.
    items_.push_back(std::make_unique<ValueListItem>(name, address, constant, value, false));
}

void ValueList::AddDefaultValues()
{
    Add("E", 2.718281828459045, true, false);
    Add("PI", 3.141592653589793, true, false);
}

double* ValueList::GetAddress(const std::string& name)
{
    ValueListItem* item = Find(name);
    return item ? item->GetAddress() : nullptr;
}

double* ValueList::Lookup(const std::string& name, bool& resolved)
{
    ValueListItem* item = Find(name);
    if (item == nullptr)
    {
        resolved = false;
        return nullptr;
    }
    resolved = item->IsResolved();
    return item->GetAddress();
}

bool ValueList::IsConstant(const std::string& name) const
{
    const ValueListItem* item = Find(name);
    return item != nullptr && item->IsConstant();
}

bool ValueList::IsResolved(const std::string& name) const
{
    const ValueListItem* item = Find(name);
    return item != nullptr && item->IsResolved();
}

void ValueList::GetItem(std::size_t index, std::string* name, double* value) const
{
    if (index >= items_.size())
        return;
    ValueListItem& item = *items_[index];
    if (name != nullptr)
        *name = item.GetName();
    if (value != nullptr)
        *value = *item.GetAddress();
}

void ValueList::Reset()
{
    // Constants are reset too, and a bound item writes to its outside double, which must still
    // exist.
    for (auto& item : items_)
        item->Reset();
}

void ValueList::Clear()
{
    // The resolver and its data stay set.
    items_.clear();
}

void ValueList::SetResolver(void* data, ValueListResolver resolver)
{
    resolverData_ = data;
    resolver_ = resolver;
}

} // namespace ExprEval
