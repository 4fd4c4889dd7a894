// The doubly linked list of the framework. A list is its head node (null
// when empty); every change returns the new head. A failed change returns
// the list as it was, so a caller storing the result never loses it.
#include "base/sys_err.h"
#include "base/sys_mem.h"
#include "base/sys_str.h"

namespace base {
namespace {

// A node for the data; null with error 10 for null data (nothing is
// allocated) or error 5 when memory ran out.
SYS_List_p newNode(void* data, const char* desc) {
  if (!data) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  auto* n = static_cast<SYS_List_p>(_SYS_MemGet(sizeof(SYS_List_t), __FILE__, __LINE__, desc));
  if (!n) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  n->data = data;
  return n;
}

}  // namespace
}  // namespace base

SYS_List_p SYS_ListAddFirst(SYS_List_p head, void* data) {
  errClear();
  SYS_List_p n = base::newNode(data, "SYS_ListAddFirst");
  if (!n) return head;
  n->next = head;
  if (head) head->prev = n;
  return n;
}

SYS_List_p SYS_ListAddLast(SYS_List_p head, void* data) {
  errClear();
  SYS_List_p n = base::newNode(data, "SYS_ListAddLast");
  if (!n) return head;
  if (!head) return n;
  SYS_List_p tail = head;
  while (tail->next) tail = tail->next;
  tail->next = n;
  n->prev = tail;
  return head;
}

SYS_List_p SYS_ListDelItem(SYS_List_p head, void* data) {
  errClear();
  if (!head || !data) {
    errSetLastError(SYS_ERR_ARG);
    return head;
  }
  for (SYS_List_p n = head; n; n = n->next) {
    if (n->data != data) continue;
    if (n->prev) n->prev->next = n->next;
    if (n->next) n->next->prev = n->prev;
    if (n == head) head = n->next;
    SYS_MEM_FREE(n);
    return head;
  }
  return head;
}

int32_t SYS_ListRemove(SYS_List_p head) {
  errClear();
  if (!head) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  while (head) {
    SYS_List_p next = head->next;
    SYS_MEM_FREE(head);
    head = next;
  }
  return 0;
}
