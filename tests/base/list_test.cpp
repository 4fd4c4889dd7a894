// The doubly linked list: the new head after every change, and a failed
// change that leaves the list as it was.
#include <vector>

#include "foundation_fixture.h"

namespace {

// Exercises a doubly linked list of pointers to the caller's ints, whose add and delete calls
// return the head that the caller must keep from then on. The helper walks forward, collects the
// data pointers and checks each prev link on the way, so one comparison covers order and both
// directions. Tests that build on head_ leave the release to TearDown, while those with a local
// head release it themselves.
std::vector<int*> items(SYS_List_p head) {
  std::vector<int*> v;
  SYS_List_p prev = nullptr;
  for (SYS_List_p n = head; n; prev = n, n = n->next) {
    EXPECT_EQ(n->prev, prev);
    v.push_back(static_cast<int*>(n->data));
  }
  return v;
}

class ListTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Guarded because SYS_ListRemove reports -1 for a null list.
    if (head_) SYS_ListRemove(head_);
  }
  int a_ = 1, b_ = 2, c_ = 3;
  SYS_List_p head_ = nullptr;
};

TEST_F(ListTest, AddFirstAndLastOrder) {
  head_ = SYS_ListAddLast(head_, &b_);
  head_ = SYS_ListAddFirst(head_, &a_);
  SYS_List_p before = head_;
  head_ = SYS_ListAddLast(head_, &c_);
  EXPECT_EQ(head_, before);  // adding at the tail keeps the head
  EXPECT_EQ(items(head_), (std::vector<int*>{&a_, &b_, &c_}));
}

TEST_F(ListTest, DeleteTable) {
  struct Case {
    int which;
    std::vector<int> left;
  };
  // The numbers are indices into all: deleting index 1, the middle node, leaves 0 and 2.
  for (const Case& c : {Case{0, {1, 2}}, Case{1, {0, 2}}, Case{2, {0, 1}}}) {
    int* all[] = {&a_, &b_, &c_};
    SYS_List_p head = nullptr;
    for (int* p : all) head = SYS_ListAddLast(head, p);
    SYS_List_p second = head->next;
    head = SYS_ListDelItem(head, all[c.which]);
    if (c.which == 0) {
      // The former second node itself must become the head.
      EXPECT_EQ(head, second);
    }
    std::vector<int*> want;
    for (int i : c.left) want.push_back(all[i]);
    EXPECT_EQ(items(head), want);
    SYS_ListRemove(head);
  }
}

TEST_F(ListTest, DataNotInTheListChangesNothing) {
  head_ = SYS_ListAddFirst(head_, &a_);
  int other = 9;
  // Plants a stale error, so the zero below shows that the call cleared it and that data not found
  // is no error.
  errSetLastError(99);
  EXPECT_EQ(SYS_ListDelItem(head_, &other), head_);
  EXPECT_EQ(errGetLastError(), 0);
}

TEST_F(ListTest, FailedInsertKeepsTheOldHead) {
  head_ = SYS_ListAddFirst(head_, &a_);
  size_t blocks = base::testing::memLiveCount();
  EXPECT_EQ(SYS_ListAddFirst(head_, nullptr), head_);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_ListAddLast(head_, nullptr), head_);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_ListDelItem(head_, nullptr), head_);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(base::testing::memLiveCount(), blocks);  // nothing allocated
  EXPECT_EQ(items(head_), std::vector<int*>{&a_});
}

TEST_F(ListTest, EmptyListEdges) {
  EXPECT_EQ(SYS_ListAddFirst(nullptr, nullptr), nullptr);
  EXPECT_EQ(SYS_ListDelItem(nullptr, &a_), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_ListRemove(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

TEST_F(ListTest, RemoveReleasesNodesNotData) {
  size_t blocks = base::testing::memLiveCount();
  SYS_List_p head = nullptr;
  // The same pointer goes in ten times and gets a node each time, hence blocks + 10 below.
  for (int i = 0; i < 10; ++i) head = SYS_ListAddFirst(head, &a_);
  EXPECT_EQ(base::testing::memLiveCount(), blocks + 10);
  EXPECT_EQ(SYS_ListRemove(head), 0);
  EXPECT_EQ(base::testing::memLiveCount(), blocks);
  EXPECT_EQ(a_, 1);
}

}  // namespace
