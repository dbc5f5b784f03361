// Groups of the security store: members, tasks and the user-array invariant.
#include <gtest/gtest.h>

#include <vector>

#include "qv_group.h"

using quelto_varnhal::qv_group;
using quelto_varnhal::qv_security_task;
using quelto_varnhal::qv_security_tasks;

namespace {

// Adds the values one at a time in the order given; with the default empty list the task carries
// no values.
qv_security_task makeTask(int id, qv_security_task::paramType type, const std::vector<long>& values = {}) {
    qv_security_task task;
    task.setID(id);
    task.setType(type);
    for (long v : values) task.addLongParam(v);
    return task;
}

// Returns the values by copy, so a result taken before a change to the group does not follow that
// change.
std::vector<long> valuesOf(const qv_group& group, int taskID) {
    return group.getPermittedTasks().getTaskFromID(taskID).getLongParams();
}

TEST(GroupTest, DefaultsAndNamedConstructor) {
    // A group built without arguments gets ID -1, the number that addUser and addPermittedTask
    // refuse below.
    qv_group none;
    EXPECT_EQ(none.getID(), -1);
    EXPECT_EQ(none.getName(), "");
    EXPECT_TRUE(none.getAllUserIDs().empty());
    EXPECT_EQ(none.getPermittedTasks().getNumberOfTasks(), 0);

    qv_group g(4, "Power users");
    EXPECT_EQ(g.getID(), 4);
    EXPECT_EQ(g.getName(), "Power users");
}

TEST(GroupTest, AddAndDeleteMembers) {
    struct Step {
        bool add;  // addUser, else deleteUser
        int userID;
        bool answer;
        std::vector<int> membersAfter;
    };
    // The rows run on one group and build on each other, so their order matters. They fix that -1
    // is refused while 0 is an ordinary ID, that a second add or delete of the same ID answers
    // false and changes nothing, and that members come back ascending: 5, then 0, then 2 gives {0,
    // 2, 5}.
    const Step steps[] = {
        {true, -1, false, {}},      {true, 5, true, {5}},         {true, 5, false, {5}},    {true, 0, true, {0, 5}},
        {true, 2, true, {0, 2, 5}}, {false, 7, false, {0, 2, 5}}, {false, 0, true, {2, 5}}, {false, 0, false, {2, 5}},
    };
    qv_group g(1, "g");
    for (const Step& s : steps) {
        const bool answer = s.add ? g.addUser(s.userID) : g.deleteUser(s.userID);
        EXPECT_EQ(answer, s.answer) << (s.add ? "add " : "delete ") << s.userID;
        EXPECT_EQ(g.getAllUserIDs(), s.membersAfter) << (s.add ? "add " : "delete ") << s.userID;
    }
    EXPECT_TRUE(g.isUserInGroup(5));
    EXPECT_FALSE(g.isUserInGroup(0));
    EXPECT_FALSE(g.isUserInGroup(-1));
}

TEST(GroupTest, UserArrayTasksFollowTheMembers) {
    qv_group g(2, "g");
    g.addUser(9);
    g.addUser(3);
    // The values a user-array task arrives with are replaced by the members.
    g.addPermittedTask(makeTask(13, qv_security_task::PARAM_USERS_ARRAY, {42}));
    // Members joined as 9, 3 and the refilled array reads {3, 9}; the value 42 survives in the
    // list-typed task 20 alone.
    g.addPermittedTask(makeTask(20, qv_security_task::PARAM_LONG_LIST, {42}));
    EXPECT_EQ(valuesOf(g, 13), (std::vector<long>{3, 9}));
    EXPECT_EQ(valuesOf(g, 20), (std::vector<long>{42}));

    // Each membership change rewrites the stored array at once, without the task being added
    // again.
    EXPECT_TRUE(g.deleteUser(3));
    EXPECT_EQ(valuesOf(g, 13), (std::vector<long>{9}));
    EXPECT_TRUE(g.addUser(1));
    EXPECT_EQ(valuesOf(g, 13), (std::vector<long>{1, 9}));
    EXPECT_EQ(valuesOf(g, 20), (std::vector<long>{42}));

    qv_security_tasks replacement;
    replacement.addTask(makeTask(13, qv_security_task::PARAM_USERS_ARRAY, {77, 78}));
    replacement.addTask(makeTask(30, qv_security_task::PARAM_NONE));
    // The new list replaces the old one: a merge would leave tasks 13, 20 and 30, three instead of
    // two. The user array is refilled from the members {1, 9}, so 77 and 78 do not get in.
    g.setPermittedTasks(replacement);
    EXPECT_EQ(g.getPermittedTasks().getNumberOfTasks(), 2);
    EXPECT_EQ(valuesOf(g, 13), (std::vector<long>{1, 9}));
    EXPECT_TRUE(g.getPermittedTasks().isPermitted(30));
    // The caller's list is left as it was.
    EXPECT_EQ(replacement.getTaskFromID(13).getLongParams(), (std::vector<long>{77, 78}));
}

TEST(GroupTest, AddAndRemovePermittedTasks) {
    qv_group g(3, "g");
    g.addPermittedTask(makeTask(-1, qv_security_task::PARAM_NONE));
    EXPECT_EQ(g.getPermittedTasks().getNumberOfTasks(), 0);

    g.addPermittedTask(makeTask(21, qv_security_task::PARAM_LONG_LIST, {5}));
    // Adding an ID that is already there merges into the stored task and takes over just the first
    // new value: {5} with {7, 9} gives {5, 7}.
    g.addPermittedTask(makeTask(21, qv_security_task::PARAM_LONG_LIST, {7, 9}));
    EXPECT_EQ(valuesOf(g, 21), (std::vector<long>{5, 7}));

    EXPECT_FALSE(g.removePermittedTask(22));
    EXPECT_TRUE(g.removePermittedTask(21));
    EXPECT_EQ(g.getPermittedTasks().getNumberOfTasks(), 0);
    EXPECT_FALSE(g.removePermittedTask(21));
}

TEST(GroupTest, CopiesRefillUserArraysOnlyWhenThereAreMembers) {
    qv_group source(6, "source");
    source.addUser(4);
    source.addUser(2);
    source.addPermittedTask(makeTask(13, qv_security_task::PARAM_USERS_ARRAY));
    source.addPermittedTask(makeTask(30, qv_security_task::PARAM_NONE));

    qv_group copy(source);
    qv_group assigned(99, "old");
    // The old ID, name and member 50 have to vanish, so this target shows that assignment replaces
    // the members instead of joining them.
    assigned.addUser(50);
    assigned = source;
    for (const qv_group* g : {&copy, &assigned}) {
        EXPECT_EQ(g->getID(), 6);
        EXPECT_EQ(g->getName(), "source");
        EXPECT_EQ(g->getAllUserIDs(), (std::vector<int>{2, 4}));
        EXPECT_EQ(valuesOf(*g, 13), (std::vector<long>{2, 4}));
        EXPECT_TRUE(g->getPermittedTasks().isPermitted(30));
    }

    // Without members nothing is refilled: the copied tasks stay as they were.
    // (A list-typed task merged into a user-array task leaves a value there.)
    qv_group stale(7, "stale");
    stale.addPermittedTask(makeTask(13, qv_security_task::PARAM_USERS_ARRAY));
    stale.addPermittedTask(makeTask(13, qv_security_task::PARAM_LONG_LIST, {8}));
    ASSERT_EQ(valuesOf(stale, 13), (std::vector<long>{8}));
    // A refill from the empty member list would turn {8} into {}.
    qv_group staleCopy(stale);
    EXPECT_EQ(valuesOf(staleCopy, 13), (std::vector<long>{8}));

    // Assigning a group to itself keeps its members and tasks.
    copy = copy;
    EXPECT_EQ(copy.getAllUserIDs(), (std::vector<int>{2, 4}));
    EXPECT_EQ(valuesOf(copy, 13), (std::vector<long>{2, 4}));
}

}  // namespace
