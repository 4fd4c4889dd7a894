// String helpers and the doubly linked list that every module uses.
#pragma once

#include <cstdint>

// Links caller-owned pointers into a list whose empty form is a null head. Adding or deleting can
// change the head, so callers store the returned one back, as the thread list does under its lock.
struct SYS_List_t {
  void* data;
  SYS_List_t* prev;
  SYS_List_t* next;
};
using SYS_List_p = SYS_List_t*;

// Returns the head unchanged when no node could be made; SYS_ThreadCreate compares the two to
// detect that.
SYS_List_p SYS_ListAddFirst(SYS_List_p head, void* data);
SYS_List_p SYS_ListAddLast(SYS_List_p head, void* data);
// Takes the data pointer, not the node, and leaves the data alive: SYS_ThreadKill frees the record
// afterwards.
SYS_List_p SYS_ListDelItem(SYS_List_p head, void* data);
int32_t SYS_ListRemove(SYS_List_p head);

char* SYS_TrimLeft(char* text);
char* SYS_Trim(char* text);
char* SYS_StrSwap(char* text, char from, char to);
char* SYS_StrLwr(char* text);
char* SYS_StrUpr(char* text);
int32_t SYS_Items(const char* text, char c);
char* SYS_Cut(const char* text, char* out, char sep, int32_t field);
int32_t SYS_Cuti(const char* text, char sep, int32_t field);
uint32_t SYS_Cutu(const char* text, char sep, int32_t field);
float SYS_Cutf(const char* text, char sep, int32_t field);
char* SYS_Str2Uri(char* text, char* out);
char* SYS_Uri2Str(char* text, char* out);
char* SYS_StrRep(const char* text, const char* pattern, const char* replacement);
