/*
 * Builds, walks and frees null-terminated chains of malloc'ed nodes. The adding functions get
 * their node from one helper and link it only once it exists, so a failed allocation leaves the
 * chain as it was. No tail pointer is kept, so adding at the end walks the whole chain.
 */
#include "core/Lists.h"

#include <cstdlib>

namespace
{
ListNode* NewNode(void* data, ListNode* next)
{
    ListNode* node = static_cast<ListNode*>(std::malloc(sizeof(ListNode)));
    if (node)
    {
        node->data = data;
        node->next = next;
    }
    return node;
}
} // namespace

int ListCount(const ListNode* head)
{
    int n = 0;
    for (; head; head = head->next)
        ++n;
    return n;
}

ListNode* ListFirst(ListNode* head)
{
    return head;
}

ListNode* ListLast(ListNode* head)
{
    if (!head)
        return nullptr;
    while (head->next)
        head = head->next;
    return head;
}

ListNode* ListAppend(ListNode** head, void* data)
{
    if (!head)
        return nullptr;
    ListNode* node = NewNode(data, nullptr);
    if (!node)
        return nullptr;
    // ListLast gives null only for an empty list, and then the new node becomes the head.
    if (ListNode* last = ListLast(*head))
        last->next = node;
    else
        *head = node;
    return node;
}

ListNode* ListNewNode(ListNode* head, void* value)
{
    ListNode* node = NewNode(value, nullptr);
    if (node && head)
        ListLast(head)->next = node;
    return node;
}

ListNode* ListPrepend(ListNode* head, void* value)
{
    return NewNode(value, head);
}

ListNode* ListPushFront(ListObject* list, void* data)
{
    if (!list)
        return nullptr;
    ListNode* node = NewNode(data, list->head);
    if (node)
        list->head = node;
    return node;
}

void ListFreeAll(ListObject* list)
{
    if (!list)
        return;
    ListNode* node = list->head;
    while (node)
    {
        // The successor is read first, because the node's memory is gone after free.
        ListNode* next = node->next;
        std::free(node->data);
        std::free(node);
        node = next;
    }
    list->head = nullptr;
}
