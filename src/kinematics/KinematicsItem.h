#pragma once

// The registry of kinematics models.
//
// Every entry names one model (id, name, one-line description, parameter names
// with their current values) and creates instances of the model's class. The
// registry is ordered by id; entries with equal ids keep the order in which
// they registered. Entries are static objects that add themselves in their
// constructor and remove themselves in their destructor.

#include <string>
#include <vector>

class KinematicsBase;

class KinematicsItem
{
public:
    virtual ~KinematicsItem();

    // A new model object of this entry's class; the caller owns it.
    virtual KinematicsBase* Create() const = 0;

    // The registry, ascending by id; empty before the first registration.
    static const std::vector<KinematicsItem*>& GetList();
    // The first entry whose name equals the text exactly (letter case counts); null when none.
    static KinematicsItem* FindByName(const std::string& name);
    // The first entry with that id; null when none.
    static KinematicsItem* FindById(int id);
    // The entry of the configured id (settings field motionKinematics), else
    // the entry with id 1. Never null while the "Trivial" entry is registered.
    static KinematicsItem* GetCurrent();

    int GetId() const { return id; }
    const std::string& GetName() const { return name; }
    const std::string& GetDescription() const { return description; }

    int GetParamCount() const { return static_cast<int>(paramNames.size()); }
    // Empty for an index outside 0 .. count - 1.
    std::string GetParamName(int i) const;
    // 0.0 for an index outside the value list.
    double GetParamValue(int i) const;
    // Ignored for an index outside the value list (the list never grows).
    void SetParamValue(int i, double v);
    // The whole value list, as handed to KinematicsBase::SetParams.
    const std::vector<double>& GetParamValues() const { return paramValues; }

    const int id;                    // positive; the registry is ordered by it
    const std::string name;          // the settings file names the model by it
    const std::string description;   // shown in the model list of the settings window

protected:
    // Registers the entry; every parameter value starts at 0.0.
    KinematicsItem(int id, std::string name, std::string description, std::vector<std::string> paramNames);

private:
    KinematicsItem(const KinematicsItem&) = delete;
    KinematicsItem& operator=(const KinematicsItem&) = delete;

    std::vector<std::string> paramNames;
    std::vector<double> paramValues;
};

// The registry entry of model class T. Takes the id, name, description, the
// number of parameters n and n parameter names; names beyond n are ignored.
template <class T>
class KinematicsItemStore : public KinematicsItem
{
public:
    template <class... Names>
    KinematicsItemStore(int id, const char* name, const char* description, int n, const Names*... names)
        : KinematicsItem(id, name, description, TakeNames(n, {std::string(names)...}))
    {
    }

    KinematicsBase* Create() const override { return new T; }

private:
    static std::vector<std::string> TakeNames(int n, std::vector<std::string> all)
    {
        if (n < 0)
            n = 0;
        if (all.size() > static_cast<size_t>(n))
            all.resize(static_cast<size_t>(n));
        return all;
    }
};
