#pragma once
// Singly linked lists of malloc'ed nodes, as the interpreter keeps them (error
// trail, texts split into lines, folder lists, named parameters). A list is a
// pointer to its first node, null when empty; some owners keep that pointer in
// a ListObject. Nodes are allocated one by one with malloc; the payload is a
// pointer-sized value, usually a malloc'ed block that the list owns.

struct ListNode
{
    void* data;
    ListNode* next;
};

struct ListObject
{
    ListNode* head;
};

// Number of nodes; 0 for null.
int ListCount(const ListNode* head);
// Returns its argument.
ListNode* ListFirst(ListNode* head);
// The last node; null for an empty list.
ListNode* ListLast(ListNode* head);
// Allocates {data, null} and links it at the tail, setting *head when the list
// is empty. Returns the node, or null (list unchanged) when allocation fails.
ListNode* ListAppend(ListNode** head, void* data);
// Allocates {value, null}; when a list is given, links it at its tail.
ListNode* ListNewNode(ListNode* head, void* value);
// Allocates {value, head} and returns it as the new head (null when allocation
// fails; the old list is then unchanged).
ListNode* ListPrepend(ListNode* head, void* value);
// Allocates {data, old head} and makes it the list object's head.
ListNode* ListPushFront(ListObject* list, void* data);
// Frees every payload that is not null (with free) and every node; the head
// becomes null.
void ListFreeAll(ListObject* list);
