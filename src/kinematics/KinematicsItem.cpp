#include "kinematics/KinematicsItem.h"

#include <algorithm>

namespace {

// Built on first use, so that entries constructed during static initialisation
// in any order find it; it outlives every entry registered before it was built.
std::vector<KinematicsItem*>& Registry()
{
    static std::vector<KinematicsItem*> list;
    return list;
}

} // namespace

KinematicsItem::KinematicsItem(int id_, std::string name_, std::string description_, std::vector<std::string> names)
    : id(id_), name(std::move(name_)), description(std::move(description_)), paramNames(std::move(names)),
      paramValues(paramNames.size(), 0.0)
{
    // Sorted insertion after every entry with an id less than or equal to this
    // one, so equal ids keep their registration order.
    auto& list = Registry();
    auto pos = std::upper_bound(list.begin(), list.end(), id,
                                [](int value, const KinematicsItem* e) { return value < e->id; });
    list.insert(pos, this);
}

KinematicsItem::~KinematicsItem()
{
    auto& list = Registry();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end())
        list.erase(it);
}

const std::vector<KinematicsItem*>& KinematicsItem::GetList()
{
    return Registry();
}

KinematicsItem* KinematicsItem::FindByName(const std::string& text)
{
    for (KinematicsItem* e : Registry())
        if (e->name == text)
            return e;
    return nullptr;
}

KinematicsItem* KinematicsItem::FindById(int wanted)
{
    for (KinematicsItem* e : Registry())
        if (e->id == wanted)
            return e;
    return nullptr;
}

std::string KinematicsItem::GetParamName(int i) const
{
    if (i < 0 || i >= GetParamCount())
        return std::string();
    return paramNames[static_cast<size_t>(i)];
}

double KinematicsItem::GetParamValue(int i) const
{
    if (i < 0 || static_cast<size_t>(i) >= paramValues.size())
        return 0.0;
    return paramValues[static_cast<size_t>(i)];
}

void KinematicsItem::SetParamValue(int i, double v)
{
    if (i < 0 || static_cast<size_t>(i) >= paramValues.size())
        return;
    paramValues[static_cast<size_t>(i)] = v;
}
