/*
 * Manages the storage of a motion record and answers questions about it according to its type tag.
 * Construction, copying and moving treat the plain fields in bulk and then settle separately who
 * owns the chain of extra records, so that two records do not free the same nodes. The list
 * operations keep the chain and its counter in step. The queries check the tag before they read a
 * payload, since the payloads share storage. An atomic function pointer, shared by all records,
 * supplies the optional-pause setting.
 */
#include "core/MotionCmd.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace MotionCmd
{

namespace
{
// Indexed by the numeric value of Type, so the order must follow the enum; slot 0 serves every
// value outside it.
const char* const kTypeNames[] = {
    "Unknown",
    "Begin", "End", "MoveTraverse", "MoveLine", "MoveArc", "Jog", "Probe", "Delay",
    "SetPosition", "Pause", "Spindle", "SpindleCmd", "CoolantMist", "CoolantFlood",
    "Output", "OutputPWM", "ExtOut", "TXOut", "I2C", "Input", "ExtIn", "Aux", "THC",
    "WaitInput", "MotionMode", "Synchronize", "Comment",
};
constexpr int kTypeCount = static_cast<int>(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

std::atomic<PauseOptionalEnabledFn> gPauseOptionalSource{nullptr};
} // namespace

const char* Typ2Str(int type)
{
    if (type < 1 || type >= kTypeCount)
        return kTypeNames[0];
    return kTypeNames[type];
}

void SetPauseOptionalEnabledSource(PauseOptionalEnabledFn fn)
{
    gPauseOptionalSource.store(fn);
}

bool PauseOptionalEnabled()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces it in between.
    const PauseOptionalEnabledFn fn = gPauseOptionalSource.load();
    // Without a settings reader the setting's default applies: enabled.
    return fn == nullptr ? true : fn();
}

Data::Data()
{
    dataExHead = nullptr;
    dataExCount = 0;
    Initialize();
}

Data::~Data()
{
    DataExClear();
}

// The assignment also copies the other record's list pointer, which is dropped at once. The caller
// must have saved its own old list beforehand, or those nodes are lost.
void Data::TakeFieldsWithoutList(const DataFields& other)
{
    static_cast<DataFields&>(*this) = other;
    dataExHead = nullptr;
    dataExCount = 0;
}

Data::Data(const Data& other) : DataFields(other)
{
    // The entries stay with the original; the copy starts without any.
    dataExHead = nullptr;
    dataExCount = 0;
}

Data& Data::operator=(const Data& other)
{
    if (this != &other) {
        // Detach the old entries first: other may be one of them.
        data_node_struct* old = dataExHead;
        TakeFieldsWithoutList(other);
        FreeNodes(old);
    }
    return *this;
}

Data::Data(Data&& other) noexcept : DataFields(other)
{
    other.dataExHead = nullptr;
    other.dataExCount = 0;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this != &other) {
        data_node_struct* old = dataExHead;
        // This brings the list pointer along, so the source must be cleared before the old list is
        // freed: if other is itself an entry of that list, its destructor would otherwise free the
        // nodes just taken over.
        static_cast<DataFields&>(*this) = other;
        other.dataExHead = nullptr;
        other.dataExCount = 0;
        FreeNodes(old);
    }
    return *this;
}

// Deleting a record runs its destructor, which comes back here through DataExClear, so nested
// lists are freed depth first.
void Data::FreeNodes(data_node_struct* node)
{
    while (node != nullptr) {
        data_node_struct* next = node->next;
        delete node->data;   // its own entries go with it
        delete node;
        node = next;
    }
}

void Data::Initialize()
{
    // All fields are plain numbers, arrays and one pointer: all bits 0 is
    // the value 0 (and null) for every one of them.
    std::memset(static_cast<void*>(static_cast<DataFields*>(this)), 0, sizeof(DataFields));
    lineIndex = -1;
    auxIndex = -1;
}

Data* Data::DataEx(int n)
{
    if (n < 0)
        return nullptr;
    data_node_struct* node = dataExHead;
    // With two entries, n = 2 steps twice and ends on null, so an index past the end needs no
    // check against the count.
    for (int i = 0; node != nullptr && i < n; ++i)
        node = node->next;
    return node != nullptr ? node->data : nullptr;
}

const Data* Data::DataEx(int n) const
{
    return const_cast<Data*>(this)->DataEx(n);
}

Data* Data::DataExAdd()
{
    Data* rec = new Data();
    DataExAdd(&dataExHead, rec);
    return rec;
}

void Data::DataExAdd(data_node_struct** list, Data* rec)
{
    // On a null argument nothing is taken over, and rec stays with the caller.
    if (list == nullptr || rec == nullptr)
        return;
    data_node_struct* node = new data_node_struct{rec, nullptr};
    // tail addresses the link to fill, not a node, so an empty list needs no case of its own.
    data_node_struct** tail = list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    ++dataExCount;
}

void Data::DataExClear()
{
    data_node_struct* node = dataExHead;
    dataExHead = nullptr;
    dataExCount = 0;
    FreeNodes(node);
}

void Data::DataExRemoveFirst()
{
    data_node_struct* node = dataExHead;
    if (node == nullptr)
        return;
    dataExHead = node->next;
    --dataExCount;
    delete node->data;
    delete node;
}

void Data::DataExRemoveLast()
{
    if (dataExHead == nullptr)
        return;
    // With a single entry link stays at dataExHead, so clearing it empties the list.
    data_node_struct** link = &dataExHead;
    while ((*link)->next != nullptr)
        link = &(*link)->next;
    data_node_struct* node = *link;
    *link = nullptr;
    --dataExCount;
    delete node->data;
    delete node;
}

bool Data::IsSpeedZero() const
{
    switch (type) {
    case MoveTraverse:
    case MoveLine:
    case MoveArc:
        return move.speedZero != 0;
    case Pause:
        // A single step's pause stops once it was decided to; an optional
        // pause only while optional pauses are enabled.
        if (pause.step != StepNone)
            return pause.step == StepStops;
        return pause.optional == 0 || PauseOptionalEnabled();
    case ExtOut:
        return extOut.replyLength != 0;
    case I2C:
        return i2c.replyLength != 0;
    case Comment:
        return comment.subCommand == CommentMsgDlg;
    case Begin:
    case End:
    case Jog:
    case Probe:
    case Delay:
    case SetPosition:
    case Input:
    case ExtIn:
    case Aux:
    case THC:
    case WaitInput:
    case MotionMode:
    case Synchronize:
        return true;
    default:
        // Reached by the spindle, coolant, Output, OutputPWM and TXOut records and by unknown
        // types.
        return false;
    }
}

void Data::DecideStep(bool stops)
{
    // The type is tested first because step shares its storage with other payloads. Only StepOpen
    // can change, so after a call with true a later call with false leaves StepStops.
    if (type == Pause && pause.step == StepOpen)
        pause.step = stops ? StepStops : StepPasses;
}

double Data::GetSpeed() const { return IsMove() ? move.speed : 0.0; }
int Data::GetPlane() const { return IsMove() ? move.plane : 0; }
double Data::GetRadius() const { return IsMove() ? move.radius : 0.0; }
double Data::GetAngle() const { return IsMove() ? move.angle : 0.0; }
double Data::GetAngleStart() const { return IsMove() ? move.angleStart : 0.0; }
double Data::GetAngleEnd() const { return IsMove() ? move.angleEnd : 0.0; }

// nullBlock holds nine doubles, as many as the longest of these arrays, so a caller can read the
// full length for other types too. The pointers lead into the record itself and end with it.
double* Data::GetVelocityEnd() { return IsMove() ? move.velocityEnd : nullBlock; }
double* Data::GetVelocityMax() { return IsMove() ? move.velocityMax : nullBlock; }
double* Data::GetAccelerationMax() { return IsMove() ? move.accelerationMax : nullBlock; }
double* Data::GetAngleToNext() { return IsMove() ? move.segment.angleToNext : nullBlock; }
double* Data::GetDirStart() { return IsMove() ? move.segment.dirStart.axis : nullBlock; }
double* Data::GetDirEnd() { return IsMove() ? move.segment.dirEnd.axis : nullBlock; }
double* Data::GetRatio() { return IsMove() ? move.segment.ratio.axis : nullBlock; }
double* Data::GetCenter() { return IsMove() ? move.center.comp : nullBlock; }

double* Data::GetPosition()
{
    if (IsMove())
        return move.position.axis;
    if (type == Begin)
        return begin.position.axis;
    return nullBlock;
}

namespace
{
// Adds up each group on its own: a segment of 10 with blends of 1 and 2 in the first group gives
// 13 there, whatever the other groups hold.
void GroupSums(const MovePayload& m, double sums[3])
{
    for (int g = 0; g < 3; ++g)
        sums[g] = m.segment.lengths[g] + m.blendStart.length[g] + m.blendEnd.length[g];
}
} // namespace

double Data::GetLengthMax() const
{
    if (!IsMove())
        return 0.0;
    double sums[3];
    GroupSums(move, sums);
    return std::max({sums[0], sums[1], sums[2]});
}

// A group whose three lengths are all 0 counts as well, so a move in XYZ alone, with sums 13, 0
// and 0, gives 0 here and 13 from GetLengthMax.
double Data::GetLengthMin() const
{
    if (!IsMove())
        return 0.0;
    double sums[3];
    GroupSums(move, sums);
    return std::min({sums[0], sums[1], sums[2]});
}

} // namespace MotionCmd
