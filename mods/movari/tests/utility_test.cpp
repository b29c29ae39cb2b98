// Utility selection: scoring, switching, restarting, step delays, dead mobs and move_to.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mods/movari/tests/fixture.h"

namespace {

using namespace movari_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using movari::MobDef;
using movari::UtilityArgs;
using movari::UtilityScore;

// Two utilities "test:a" and "test:b" whose scores and argument lists the test sets, and
// which count their starts and the runs of their step functions.
struct Stack {
  std::map<std::string, double> score{{"test:a", 0}, {"test:b", 0}};
  // The lists are present though empty: a winning entry is taken up only if its args hold a list,
  // and an empty running list matches whatever follows it.
  std::map<std::string, UtilityArgs> args{{"test:a", {}}, {"test:b", {}}};
  std::map<std::string, int> starts, runs;
  std::vector<double> dtimes_seen;
  // Copied into the stack entries when the World registers the mob, so it must be set before the
  // World is built.
  std::optional<double> delay;
};

// The score lambdas keep a reference to st, so the Stack must outlive the server holding this
// definition. Declaring it before the World is enough, as locals are destroyed in reverse order.
MobDef stack_def(Stack& st) {
  MobDef def = basic_def();
  for (const char* u : {"test:a", "test:b"}) {
    const std::string name = u;
    def.utility_stack.push_back({name,
                                 [&st, name](Mob&) {
                                   return UtilityScore{st.score[name], st.args[name]};
                                 },
                                 st.delay});
  }
  return def;
}

void register_stack_utilities(movari::Movari& m, Stack& st) {
  for (const char* u : {"test:a", "test:b"}) {
    const std::string name = u;
    m.register_utility(name, [&st, name](Mob& mob, const UtilityArgs&) {
      ++st.starts[name];
      // Returns false to stay installed, so starts and runs are counted apart; a true result would
      // reset the record and leave the mob idle.
      mob.set_utility([&st, name](Mob& self) {
        ++st.runs[name];
        st.dtimes_seen.push_back(self.dtime);
        self.set_forward_velocity(2);
        return false;
      });
    });
  }
}

// The server member is built first, and its load callback registers the mob and both utilities;
// the constructor body then needs that server for the floor and the spawn.
struct World {
  explicit World(Stack& st)
      : s([&] {
          WorldSetup setup;
          setup.load = [&st](engine::Server&, movari::Movari& m) {
            m.register_mob("test:mob", stack_def(st));
            register_stack_utilities(m, st);
          };
          return options(setup);
        }()) {
    watcher(s);
    stone_floor(s, 6);
    ref = spawn(s, {0, 0.5, 0});
  }
  Mob& m() { return mob(ref); }
  // A step that scores (the active time crosses a whole second).
  void scoring_step() {
    // Puts the fraction at 0.95, so 3.4 becomes 3.95 and a tick of 0.05 or more reaches 4.
    m().active_time = std::floor(m().active_time) + 0.95;
    tick(s);
  }
  TestServer s;
  ObjectRef ref;
};

TEST(UtilitySelection, Switching) {
  struct Case {
    const char* name;
    double a1, b1;             // scores of the first scoring
    double a2, b2;             // scores of the next scoring
    const char* after_first;   // running after the first step
    const char* after_second;  // running after the next scoring step
    const char* after_third;   // running one step later
  };
  // In the second row b is recorded at 0.5, so a's 0.5 passes the "at least" test and b's 0.3 then
  // fails it. In the fourth, a's 0.2 is judged against b's recorded 0.5 before b's 0 clears the
  // record, so nothing runs until the next step, when the idle mob scores again and takes a.
  const Case cases[] = {
      {"a tie goes to the later entry", 0.5, 0.5, 0.5, 0.5, "test:b", "test:b", "test:b"},
      {"equal to the recorded score displaces", 0.1, 0.5, 0.5, 0.3, "test:b", "test:a", "test:a"},
      {"below the recorded score does not", 0.1, 0.5, 0.4, 0.3, "test:b", "test:b", "test:b"},
      {"the running one dropping out ends it", 0.1, 0.5, 0.2, 0, "test:b", "", "test:a"},
      {"nothing wanted, nothing runs", 0, 0, 0, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stack st;
    World w(st);
    st.score = {{"test:a", c.a1}, {"test:b", c.b1}};
    w.scoring_step();
    EXPECT_EQ(w.m().get_utility().value_or(""), c.after_first);
    st.score = {{"test:a", c.a2}, {"test:b", c.b2}};
    w.scoring_step();
    EXPECT_EQ(w.m().get_utility().value_or(""), c.after_second);
    // Not a whole-second step: only an idle mob scores.
    w.m().active_time = std::floor(w.m().active_time) + 0.2;
    tick(w.s);
    EXPECT_EQ(w.m().get_utility().value_or(""), c.after_third);
  }
}

TEST(UtilitySelection, RestartsOnlyWhenTheArgumentsNoLongerMatch) {
  struct Case {
    const char* name;
    UtilityArgs first, second;
    int starts;
  };
  // Only positions filled in the running list count. Replacing sam with bob still matches, but 2.0
  // against a missing entry, or sam against false, does not, and forces a second start.
  const Case cases[] = {
      {"same arguments", {1.0, std::string("x")}, {1.0, std::string("x")}, 1},
      {"another target in the same place", {std::string("sam")}, {std::string("bob")}, 1},
      {"a position missing", {std::string("sam"), 2.0}, {std::string("sam")}, 2},
      {"false where a value was", {std::string("sam")}, {false}, 2},
      {"longer lists still match", {std::string("sam")}, {std::string("sam"), 1.0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stack st;
    World w(st);
    // Stays equal to the recorded score, so test:a wins both scorings and the argument comparison
    // alone decides on a restart.
    st.score["test:a"] = 0.5;
    st.args["test:a"] = c.first;
    w.scoring_step();
    st.args["test:a"] = c.second;
    w.scoring_step();
    EXPECT_EQ(st.starts["test:a"], c.starts);
  }
}

TEST(UtilitySelection, PositiveScoreWithoutArgumentsIsNeverTaken) {
  Stack st;
  World w(st);
  st.score["test:a"] = 0.5;
  movari::MobDef& def = *movari_of(w.s).registered_mobs.at("test:mob");
  // Wins the scoring with 0.9 but carries no list, so the winner is dropped. The scorer it
  // replaces would have started test:a with 0.5 and an empty list.
  def.utility_stack[0].get_score = [](Mob&) { return UtilityScore{0.9, std::nullopt}; };
  w.scoring_step();
  EXPECT_FALSE(w.m().get_utility());
  EXPECT_EQ(st.starts["test:a"], 0);
}

TEST(UtilityExecution, StepDelaySpacesRunsButVelocityAppliesEveryStep) {
  Stack st;
  st.delay = 0.25;
  World w(st);
  st.score["test:a"] = 0.5;
  std::vector<int> run_steps;
  std::vector<double> speeds;
  for (int i = 0; i < 40; ++i) {
    const int before = st.runs["test:a"];
    tick(w.s, 0.05);
    if (st.runs["test:a"] > before) run_steps.push_back(i);
    const engine::Vec3 v = w.ref.get_velocity();
    speeds.push_back(std::hypot(v.x, v.z));
  }
  ASSERT_GE(run_steps.size(), 4u);
  for (size_t i = 1; i < run_steps.size(); ++i) {
    // A run sets the wait to 0.25, and the next five steps take off 0.05 each. If rounding leaves
    // exactly zero or less, the sixth step runs; if a tiny remainder is left, that step is spent
    // on it and the seventh runs.
    const int gap = run_steps[i] - run_steps[i - 1];
    EXPECT_TRUE(gap == 6 || gap == 7) << gap;
  }
  // While the step function runs, dtime includes the delay: 0.05 + 0.25.
  for (double d : st.dtimes_seen) EXPECT_NEAR(d, 0.3, 1e-12);
  // After the first run the stored speed is applied in every step (friction comes first).
  for (size_t i = size_t(run_steps[0]) + 1; i < speeds.size(); ++i) EXPECT_NEAR(speeds[i], 2, 1e-9);
}

TEST(UtilityExecution, DeadMobRunsItsUtilityEveryStepWithoutScoring) {
  Stack st;
  st.delay = 0.25;
  World w(st);
  st.score["test:b"] = 0.5;
  w.scoring_step();
  ASSERT_EQ(w.m().get_utility().value_or(""), "test:b");
  w.m().hp = 0;
  st.score["test:a"] = 1;  // would displace b if scored
  // The step before left a wait of 0.25 pending. Death clears both the delay and that wait, so the
  // five steps below give five runs, although each of them also reaches the scoring time.
  const int runs = st.runs["test:b"];
  for (int i = 0; i < 5; ++i) w.scoring_step();
  EXPECT_EQ(st.runs["test:b"], runs + 5);
  EXPECT_EQ(w.m().get_utility().value_or(""), "test:b");
  EXPECT_FALSE(w.m().step_delay);
}

TEST(UtilityExecution, UnregisteredUtilityIsScoredEveryStepAndNeverStarts) {
  int scorings = 0;
  MobDef def = basic_def();
  def.utility_stack = {{"test:missing",
                        [&scorings](Mob&) {
                          ++scorings;
                          return UtilityScore{1, UtilityArgs{}};
                        },
                        std::nullopt}};
  TestServer s(with_mob(def));
  watcher(s);
  stone_floor(s, 3);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  // An unknown name is recorded but installs no step function, and a mob without one scores again
  // on the next step. Five steps cover just 0.45 seconds, so a whole-second timer could not
  // account for five scorings.
  tick(s, 0.09, 5);
  EXPECT_EQ(scorings, 5);
  EXPECT_FALSE(mob(ref)._utility_data->func);
}

TEST(UtilityMethods, InitiateAndTryInitiate) {
  Stack st;
  World w(st);
  Mob& m = w.m();
  tick(w.s);  // creates the running record
  m.set_action([](Mob&) { return false; });
  m.initiate_utility("test:a", {});
  EXPECT_EQ(m.get_utility().value_or(""), "test:a");
  EXPECT_FALSE(m.get_action());  // starting clears the action
  // Starting a utility directly leaves the score alone, so it is set here. An offer of 0.5 is then
  // refused, while 0.6 ties and is accepted.
  m.set_utility_score(0.6);
  m.try_initiate_utility("test:b", 0.5);
  EXPECT_EQ(m.get_utility().value_or(""), "test:a");
  m.try_initiate_utility("test:b", 0.6);
  EXPECT_EQ(m.get_utility().value_or(""), "test:b");
  EXPECT_DOUBLE_EQ(m.get_utility_score(), 0.6);
  // An unregistered name returns before the record is touched, so test:b stays current.
  m.initiate_utility("test:unknown");
  EXPECT_EQ(m.get_utility().value_or(""), "test:b");
  m.clear_utility();
  EXPECT_FALSE(m.get_utility());
  EXPECT_DOUBLE_EQ(m.get_utility_score(), 0);
}

TEST(MoveTo, TheInstalledStepFunctionRunsWhateverMethodIsNamed) {
  std::map<std::string, int> made, calls;
  WorldSetup setup;
  setup.load = [&](engine::Server&, movari::Movari& m) {
    m.register_mob("test:mob", basic_def());
    for (const char* n : {"test:first", "test:second"}) {
      const std::string name = n;
      m.register_movement_method(name, [&made, &calls, name](Mob&, engine::Vec3, double) {
        ++made[name];
        return movari::MoveStepFn([&calls, name](Mob&, engine::Vec3, double) {
          ++calls[name];
          return calls[name] >= 3;
        });
      });
    }
  };
  TestServer s(options(setup));
  watcher(s);
  Mob& m = mob(spawn(s, {0, 1, 0}));
  EXPECT_FALSE(m.move_to({5, 1, 0}, "test:first", 1));
  // The function made by the first call is still stored, so the name given here is not looked up.
  // Its third call returns true.
  EXPECT_FALSE(m.move_to({5, 1, 0}, "test:second", 1));
  EXPECT_TRUE(m.move_to({5, 1, 0}, "test:second", 1));
  EXPECT_EQ(made["test:first"], 1);
  EXPECT_EQ(made["test:second"], 0);
  EXPECT_EQ(calls["test:first"], 3);
  // A finished move does not drop its own function; without this call the next move_to would reuse
  // test:first.
  m.clear_action();
  m.move_to({5, 1, 0}, "test:second", 1);
  EXPECT_EQ(made["test:second"], 1);
  m.halt();
  // With the stored function gone after halt, the name is looked up, not found, and nothing is
  // stored.
  EXPECT_FALSE(m.move_to({5, 1, 0}, "test:nowhere", 1));
  EXPECT_FALSE(m._movement_data.func);
}

}  // namespace
