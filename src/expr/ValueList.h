#pragma once
// The table of named variables and constants that expressions refer to.
//
// Parsing binds every name of an expression to the storage of one item of the
// list, and evaluation reads and writes that storage directly. An item keeps
// its value itself or points at a double that lives elsewhere. Items are
// allocated one by one and never move, so storage addresses stay valid until
// the item is deleted (Clear or destruction of the list).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ExprEval {

// Supplies the value of a name the list does not hold yet (or refreshes one it
// supplied before). Writes the current value through `value` and returns true
// when it knows the name; returns false when it does not.
typedef bool (*ValueListResolver)(void* data, const std::string& name, double* value);

class ValueListItem
{
public:
    // An item with its own storage.
    ValueListItem(const std::string& name, bool constant, bool resolved, double value);
    // An item bound to storage outside the list; writes the value through it.
    // Throws NullPointerException "ValueListItem::ValueListItem" for a null address.
    ValueListItem(const std::string& name, double* address, bool constant, double value, bool resolved);

    ValueListItem(const ValueListItem&) = delete;
    ValueListItem& operator=(const ValueListItem&) = delete;

    const std::string& GetName() const { return name_; }
    bool IsConstant() const { return constant_; }
    bool IsResolved() const { return resolved_; }
    // The outside address when one is set, else the item's own value.
    double* GetAddress() { return address_ ? address_ : &value_; }
    // Writes the value the item was added with back into its storage.
    void Reset() { *GetAddress() = default_; }

private:
    std::string name_;
    bool constant_;
    bool resolved_;
    double value_;
    double* address_;
    double default_;
};

class ValueList
{
public:
    ValueList() = default;
    ~ValueList() = default;
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;

    // Throws AlreadyExistsException (the name) when the name is present.
    void Add(const std::string& name, double value = 0.0, bool constant = false, bool resolved = false);
    // Throws AlreadyExistsException (the name) when the name is present, then
    // NullPointerException "ValueList::AddAddress" for a null address.
    void AddAddress(const std::string& name, double* address, double value, bool constant = false);
    // Adds the constants "E" and "PI".
    void AddDefaultValues();

    // Storage address of the named item, or null.
    double* GetAddress(const std::string& name);
    // Storage address and resolved flag of the named item; null and false when absent.
    double* Lookup(const std::string& name, bool& resolved);
    bool IsConstant(const std::string& name) const;
    bool IsResolved(const std::string& name) const;

    std::size_t Count() const { return items_.size(); }
    // Copies the name and current value of item `index` into the non-null
    // outputs. An index at or beyond Count() leaves both outputs untouched.
    void GetItem(std::size_t index, std::string* name, double* value) const;

    // Writes every item's default value back into its storage.
    void Reset();
    // Deletes every item. Expressions parsed against the list must be
    // cleared or parsed again before they are evaluated.
    void Clear();

    void SetResolver(void* data, ValueListResolver resolver);
    ValueListResolver GetResolver() const { return resolver_; }
    void* GetResolverData() const { return resolverData_; }

private:
    ValueListItem* Find(const std::string& name) const;

    std::vector<std::unique_ptr<ValueListItem>> items_;
    ValueListResolver resolver_ = nullptr;
    void* resolverData_ = nullptr;
};

} // namespace ExprEval
