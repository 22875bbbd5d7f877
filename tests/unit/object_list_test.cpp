// The object list's iteration rules, which every game pass relies on: what a
// pass visits when its body removes, appends or empties while it runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "object_list.h"

namespace {

struct Item {
    int id = 0;
};

// A list of items 1..n that only the list owns, with the ids still in it.
struct World {
    TList<Item> list;
    // Weak references let a test see when an object dies without keeping it alive, so the list
    // stays the only lasting owner.
    std::map<int, std::weak_ptr<Item>> made;

    explicit World(int n) {
        for (int id = 1; id <= n; id++) Append(id);
    }
    void Append(int id) {
        auto item = std::make_shared<Item>(Item{id});
        made[id] = item;
        list.Append(std::move(item));
    }
    void Remove(int id) {
        // An id whose object is already gone locks to null and is skipped. The locked reference
        // ends with this statement, so it cannot keep the object alive once Remove returns.
        if (auto item = made[id].lock()) list.Remove(item);
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const auto& item : list) ids.push_back(item->id);
        return ids;
    }
};

using Body = std::function<void(World&, const Item&)>;

// Runs `op` once, when the pass visits `id`.
Body On(int id, std::function<void(World&)> op) {
    // Both values are captured by copy because the returned body outlives this call's parameters.
    return [id, op](World& w, const Item& visited) {
        if (visited.id == id) op(w);
    };
}

TEST(ObjectList, IterationRules) {
    // All bodies run, in order, at each visited entry. The visited ids and the ids left in the
    // list are checked apart, since an entry can be in one and not the other.
    struct Case {
        const char* name;
        int size;
        std::vector<Body> bodies;
        std::vector<int> visited;
        std::vector<int> after;
    };
    // An append is reached only if it happens before the last entry's visit begins. With three
    // entries, adding 4 while at 1 visits 1, 2, 3, 4; adding it while at 3 stops at 3, though 4 is
    // in the list afterwards both times.
    const Case cases[] = {
        {"plain pass", 3, {}, {1, 2, 3}, {1, 2, 3}},
        {"each removes itself",
         3,
         {[](World& w, const Item& v) { w.Remove(v.id); }},
         {1, 2, 3},
         {}},
        {"the next entry removed by another is not visited",
         3,
         {On(1, [](World& w) { w.Remove(2); })},
         {1, 3},
         {1, 3}},
        {"a later entry removed by another is not visited",
         4,
         {On(1, [](World& w) { w.Remove(3); })},
         {1, 2, 4},
         {1, 2, 4}},
        {"two entries in a row removed by another",
         4,
         {On(1,
             [](World& w) {
                 w.Remove(2);
                 // With 2 and then 3 gone, the step from 1 must land on 4; a successor remembered
                 // before the body ran would be stale.
                 w.Remove(3);
             })},
         {1, 4},
         {1, 4}},
        {"removing itself and the next",
         3,
         {On(1,
             [](World& w) {
                 // The pass stands on an entry that is no longer listed and whose old successor
                 // goes too, yet it must still find 3.
                 w.Remove(1);
                 w.Remove(2);
             })},
         {1, 3},
         {3}},
        {"removing an already visited entry",
         3,
         {On(2, [](World& w) { w.Remove(1); })},
         {1, 2, 3},
         {2, 3}},
        {"appended before the last entry is visited",
         3,
         {On(1, [](World& w) { w.Append(4); })},
         {1, 2, 3, 4},
         {1, 2, 3, 4}},
        {"appended while the last entry is visited",
         3,
         {On(3, [](World& w) { w.Append(4); })},
         {1, 2, 3},
         {1, 2, 3, 4}},
        {"appended by the only entry", 1, {On(1, [](World& w) { w.Append(2); })}, {1}, {1, 2}},
        {"an appended entry that appends while it is the last",
         2,
         {On(1, [](World& w) { w.Append(3); }), On(3, [](World& w) { w.Append(4); })},
         {1, 2, 3},
         {1, 2, 3, 4}},
        {"the last entry appends, then removes itself",
         2,
         {On(2,
             [](World& w) {
                 w.Append(3);
                 // Entry 3 was added while 2 was last, so the pass ends at 2 even though removing
                 // 2 leaves 3 behind it in the list.
                 w.Remove(2);
             })},
         {1, 2},
         {1, 3}},
        {"emptied during the pass", 3, {On(1, [](World& w) { w.list.Clear(); })}, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.size);
        std::vector<int> visited;
        for (const auto& item : w.list) {
            // The id is recorded before the bodies run, as they may remove this entry or empty the
            // whole list.
            visited.push_back(item->id);
            for (const Body& body : c.bodies) body(w, *item);
        }
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(w.Ids(), c.after);
        // Ids() walks the entries, while Count() is asked separately, so the two must agree after
        // every kind of change.
        EXPECT_EQ(w.list.Count(), c.after.size());
    }
}

TEST(ObjectList, VisitedObjectOutlivesItsRemovalUntilTheBodyIsDone) {
    World w(3);
    std::vector<bool> aliveInBody;
    for (const auto& item : w.list) {
        int id = item->id;
        w.Remove(id); // the list held the only reference
        // With the list's reference dropped, only the running pass can still own the object, so
        // this holds only if the iteration keeps its own reference during the body.
        aliveInBody.push_back(!w.made[id].expired() && item->id == id);
    }
    EXPECT_EQ(aliveInBody, (std::vector<bool>{true, true, true}));
    // Once the loop is over that reference must be released as well, or removed objects would
    // leak.
    for (const auto& [id, weak] : w.made) EXPECT_TRUE(weak.expired()) << id;
}

TEST(ObjectList, EmptyingDropsEveryEntryAndTheListStaysUsable) {
    World w(3);
    w.list.Clear();
    EXPECT_TRUE(w.list.Empty());
    EXPECT_EQ(w.list.First(), nullptr);
    EXPECT_EQ(w.list.Last(), nullptr);
    EXPECT_TRUE(w.Ids().empty());
    for (const auto& [id, weak] : w.made) EXPECT_TRUE(weak.expired()) << id;
    // Appending after Clear shows that the ends were reset properly: the new entry is both the
    // sole one and the last.
    w.Append(7);
    EXPECT_EQ(w.Ids(), (std::vector<int>{7}));
    EXPECT_EQ(w.list.Last()->id, 7);
}

TEST(ObjectList, RemovingAnUnlistedObjectChangesNothing) {
    World w(2);
    // This object was never appended, so Remove has to cope with finding no match and leave both
    // entries in order.
    auto stranger = std::make_shared<Item>(Item{9});
    w.list.Remove(stranger);
    EXPECT_EQ(w.Ids(), (std::vector<int>{1, 2}));
}

TEST(ObjectList, ALongListEmptiesWithoutDeepRecursion) {
    World w(0);
    // Appending directly skips the bookkeeping in World. If each entry owned the next and freed it
    // in its destructor, 200000 nested calls could exhaust the stack.
    for (int i = 0; i < 200000; i++) w.list.Append(std::make_shared<Item>(Item{i}));
    w.list.Clear();
    EXPECT_TRUE(w.list.Empty());
}

} // namespace
