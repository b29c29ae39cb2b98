// Node forms: shown on right-click of a node with a "formspec" and no handler, routed to the
// node's on_receive_fields only from a player who was shown it and is within reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/test_server.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestServer;

// Holds one on_receive_fields call by value, so a test can check it after the callback has
// returned. The sender is stored as a name.
struct Received {
  Pos pos;
  std::string player;
  FormFields fields;
};

// A server with a sign that records what it receives. The callbacks capture this, so the fixture
// must stay where it was built and not be copied or moved. received is declared before s, so it is
// constructed before the server that writes to it and destroyed after it.
struct SignFixture {
  std::vector<Received> received;
  TestServer s{TestOptions{.load = [this](Server& server) {
    NodeDef sign;
    sign.description = "Sign";
    sign.on_construct = [&server](Pos pos) {
      // ${text} is a placeholder for the node's metadata field of that name, filled in when the
      // form is shown.
      server.map().get_meta(pos).set_string("formspec", "field[text;;${text}]");
    };
    sign.on_receive_fields = [this](Pos pos, const std::string&, const FormFields& fields,
                                    ObjectRef sender) {
      received.push_back({pos, sender.get_player_name(), fields});
    };
    server.content().register_node("test:sign", sign);
    NodeDef button;
    button.on_rightclick = [](Pos, const Node&, ObjectRef, ItemStack st, const PointedThing&) {
      return st;
    };
    // The button has a formspec as well, so only its right-click handler can explain why no form
    // appears.
    button.on_construct = [&server](Pos pos) {
      server.map().get_meta(pos).set_string("formspec", "size[1,1]");
    };
    server.content().register_node("test:button", button);
  }}};
  Pos sign_pos{0, 1, 2};
  // Placing the sign runs on_construct, which stores the formspec the right-click looks for.
  SignFixture() { s.set_node(sign_pos, "test:sign"); }
};

TEST(NodeForms, RightClickShowsTheFormWithEscapedValues) {
  SignFixture f;
  f.s.meta(f.sign_pos).set_string("text", "a;b[c]");
  auto sam = f.s.join("sam").set_pos({0, 0, 0});
  sam.place(f.sign_pos, Face::NegZ);
  ASSERT_NE(sam.form(), nullptr);
  EXPECT_EQ(sam.form()->formname, "nodemeta:0,1,2");
  // In formspec text, semicolons and brackets are separators. Each one in the value gets a
  // backslash, so a;b[c] cannot end the field early. The last bracket is the template's own and
  // stays bare.
  EXPECT_EQ(sam.form()->text, "field[text;;a\\;b\\[c\\]]");
  auto forms = sam.events("form");
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].get("formname"), "nodemeta:0,1,2");
}

TEST(NodeForms, PrivateFieldsStayOutOfTheForm) {
  SignFixture f;
  f.s.meta(f.sign_pos).set_string("formspec", "label[${secret}]");
  f.s.meta(f.sign_pos).set_string("secret", "hidden");
  // Marking the field private turns its placeholder into nothing, rather than leaving the raw
  // ${secret} in the text.
  f.s.meta(f.sign_pos).mark_as_private("secret");
  auto sam = f.s.join("sam").set_pos({0, 0, 0});
  sam.place(f.sign_pos, Face::NegZ);
  ASSERT_NE(sam.form(), nullptr);
  EXPECT_EQ(sam.form()->text, "label[]");
}

TEST(NodeForms, NodeWithItsOwnRightClickHandlerShowsNoForm) {
  SignFixture f;
  f.s.set_node({2, 1, 2}, "test:button");
  auto sam = f.s.join("sam").set_pos({2, 0, 0});
  sam.place({2, 1, 2}, Face::NegZ);
  EXPECT_EQ(sam.form(), nullptr);
}

// The first case meets all the conditions, and each of the others breaks just one. A fresh fixture
// per case keeps received from carrying over.
TEST(NodeForms, SubmissionRouting) {
  struct Case {
    const char* what;
    bool shown;          // sam right-clicked the sign first
    Vec3 submit_from;    // where sam stands when submitting
    std::string formname;
    bool accepted;
  } cases[] = {
      {"shown, in reach", true, {0, 0, 0}, "nodemeta:0,1,2", true},
      {"never shown", false, {0, 0, 0}, "nodemeta:0,1,2", false},
      {"shown, then walked away", true, {0, 0, 40}, "nodemeta:0,1,2", false},
      {"shown, other node named", true, {0, 0, 0}, "nodemeta:5,1,2", false},
      {"malformed name", true, {0, 0, 0}, "nodemeta:x", false},
  };
  for (const auto& c : cases) {
    SignFixture f;
    auto sam = f.s.join("sam").set_pos({0, 0, 0});
    if (c.shown) sam.place(f.sign_pos, Face::NegZ);
    // Sam moves only after the form is shown, so this tests reach at the time of submission: from
    // z = 40 the sign at z = 2 is 38 nodes away.
    sam.set_pos(c.submit_from);
    bool ok = f.s->receive_fields("sam", c.formname, {{"text", "hello"}});
    EXPECT_EQ(ok, c.accepted) << c.what;
    // This has to be an ASSERT, because received[0] is read below and must exist.
    ASSERT_EQ(f.received.size(), c.accepted ? 1u : 0u) << c.what;
    if (c.accepted) {
      EXPECT_EQ(f.received[0].pos, f.sign_pos);
      EXPECT_EQ(f.received[0].player, "sam");
      EXPECT_EQ(f.received[0].fields.at("text"), "hello");
    }
  }
}

TEST(NodeForms, AnotherPlayersShownFormDoesNotCount) {
  SignFixture f;
  auto sam = f.s.join("sam").set_pos({0, 0, 0});
  auto bob = f.s.join("bob").set_pos({0, 0, 0});
  sam.place(f.sign_pos, Face::NegZ);
  // Bob stands exactly where sam does, so reach cannot be the reason for the refusal.
  EXPECT_FALSE(f.s->receive_fields("bob", "nodemeta:0,1,2", {{"text", "spam"}}));
  EXPECT_TRUE(f.received.empty());
}

TEST(NodeForms, QuitClosesTheNodeForm) {
  SignFixture f;
  auto sam = f.s.join("sam").set_pos({0, 0, 0});
  sam.place(f.sign_pos, Face::NegZ);
  // A submission with "quit" is still delivered to the node, and the form is closed as well.
  sam.submit("nodemeta:0,1,2", {{"quit", "true"}});
  EXPECT_EQ(sam.form(), nullptr);
  ASSERT_EQ(f.received.size(), 1u);
  EXPECT_EQ(f.received[0].fields.count("quit"), 1u);
  // Closed: a second submission no longer counts.
  EXPECT_FALSE(f.s->receive_fields("sam", "nodemeta:0,1,2", {{"text", "late"}}));
}

TEST(Forms, ShowAndCloseAreQueuedAsEvents) {
  TestServer s;
  auto sam = s.join("sam");
  s->show_formspec("sam", "test:f", "size[3,3]");
  s->close_formspec("sam", "test:other");
  ASSERT_NE(sam.form(), nullptr);  // a different name leaves it open
  s->close_formspec("sam", "test:f");
  EXPECT_EQ(sam.form(), nullptr);
  std::vector<std::string> kinds;
  for (const auto& e : sam.events()) kinds.push_back(e.kind);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "form"), 1);
  // The close for "test:other" is queued too, although it left the open form alone, hence two
  // close events for one form.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "form_close"), 2);
}

}  // namespace
}  // namespace engine
