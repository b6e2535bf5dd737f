#include "ui/view3d/GCodeLoader.h"

#include <cstdlib>

GCode_Loader* gGCodeLoader = nullptr;

LineAttachmentNode* LineAttachmentAdd(LineAttachmentNode** head, int32_t first, int32_t second)
{
    if (head == nullptr)
        return nullptr;
    auto* node = static_cast<LineAttachmentNode*>(std::malloc(sizeof(LineAttachmentNode)));
    if (node == nullptr)
        return nullptr;
    node->first = first;
    node->second = second;
    node->next = *head;
    *head = node;
    return node;
}

void LineAttachmentFreeAll(LineAttachmentNode** head)
{
    if (head == nullptr)
        return;
    LineAttachmentNode* node = *head;
    while (node != nullptr)
    {
        LineAttachmentNode* next = node->next;
        std::free(node);
        node = next;
    }
    *head = nullptr;
}

GCode_Loader::GCode_Loader() = default;
GCode_Loader::~GCode_Loader() = default;
