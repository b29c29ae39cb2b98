// Books: writing, reading page by page, copying, the shared tab, legacy data, and the rules
// that keep one player from writing into another's book.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/object_store.h"
#include "engine/testing/test_server.h"
#include "mods/default/default.h"

namespace {

using engine::FormFields;
using engine::ItemStack;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// The name under which the mod shows its book form. The tests submit under it, and form_text takes
// a form of any other name for no book form.
const std::string FORM = "default:book";

// The text of `n` lines "line 1" .. "line n" joined by line feeds.
std::string lines(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) t += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
  return t;
}

// Stands for a press of Save in the Write form. The keys match the names of that form's button,
// field and textarea, and the text goes in unchanged, so cuts and line end conversion are left to
// the code under test.
FormFields save_fields(const std::string& title, const std::string& text) {
  return {{"save", "Save"}, {"title", title}, {"text", text}};
}

// `p` writes a new book and wields it; answers the written book.
ItemStack write(TestPlayer& p, const std::string& title, const std::string& text) {
  // give() also wields the item, and use() opens the form that the submission answers. With a
  // single blank book the written one takes its place in the hand. From a larger stack it would
  // land in another slot, as SavingFromAStackOfBlankBooks shows.
  p.give("default:book").use().submit(FORM, save_fields(title, text));
  return p.wielded();
}

// Puts `stack` into the player's first free "main" slot and wields it.
void hold(TestPlayer& p, const ItemStack& stack) {
  // The stack is set into the list directly, so it keeps its metadata and does not merge with
  // another stack.
  engine::InventoryList* main = p.inv().get_list("main");
  for (int i = 0; i < main->size(); ++i)
    if (main->get_stack(i).empty()) {
      main->set_stack(i, stack);
      // wield() counts slots from 1 while the list counts from 0, so index 0 is wielded as slot 1.
      p.wield(i + 1);
      return;
    }
  // FAIL() returns from the function it stands in, which therefore has to return void. The calling
  // test goes on but is marked as failed.
  FAIL() << "no free slot";
}

// Answers a marker text when no form is open or the open one has another name, so a failed check
// prints a readable reason instead of reading through a null pointer.
std::string form_text(const TestPlayer& p) {
  const engine::OpenForm* f = p.form();
  return f && f->formname == FORM ? f->text : std::string("<no book form>");
}

bool has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

TEST(Books, WrittenBookIsReadByOthersAndCopiedInTheGrid) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam"), bob = s.join("bob");

  sam.give("default:book").use();
  // A blank book opens on the Write elements without tabs.
  std::string blank_form = form_text(sam);
  // The empty part before the closing bracket is the initial value, so a blank book offers no
  // title. The tabs are absent because nothing has been written yet.
  EXPECT_TRUE(has(blank_form, "field[0.5,1;7.5,0;title;Title:;]")) << blank_form;
  EXPECT_TRUE(has(blank_form, "textarea[0.5,1.5;7.5,7;text;Contents:;]"));
  EXPECT_TRUE(has(blank_form, "button_exit[2.5,7.5;3,1;save;Save]"));
  EXPECT_FALSE(has(blank_form, "tabheader"));

  sam.submit(FORM, save_fields("Notes", "first\r\nsecond"));
  // A copy of the stack as it was saved. It is handed to bob below and later compared with what
  // the craft leaves in the grid.
  ItemStack book = sam.wielded();
  ASSERT_EQ(book.name(), "default:book_written");
  EXPECT_EQ(book.count(), 1);
  EXPECT_EQ(book.meta().get_string("title"), "Notes");
  // The CR LF pair sent by the form is stored as a single line feed.
  EXPECT_EQ(book.meta().get_string("text"), "first\nsecond");
  EXPECT_EQ(book.meta().get_string("owner"), "sam");
  EXPECT_EQ(book.meta().get_string("description"), "\"Notes\" by sam");
  EXPECT_EQ(book.get_description(s.content()), "\"Notes\" by sam");
  // Page numbers are kept as strings in the metadata, so they are compared as text here.
  EXPECT_EQ(book.meta().get_string("page"), "1");
  EXPECT_EQ(book.meta().get_string("page_max"), "1");

  // Another player gets the Read elements and no tabs.
  hold(bob, book);
  // The book's owner is sam, so bob is given the reading elements.
  bob.use();
  std::string read = form_text(bob);
  EXPECT_FALSE(has(read, "tabheader"));
  EXPECT_FALSE(has(read, "button_exit"));
  EXPECT_TRUE(has(read, "label[0.5,0.5;by sam]")) << read;
  EXPECT_TRUE(has(read, "table[0.4,0;7,0.5;title;#FFFF00,Notes]"));
  // A textarea without a name is read-only in the form language. The page is built line by line
  // with a line feed after each, which is why one follows "second" although the stored text has
  // none.
  EXPECT_TRUE(has(read, "textarea[0.5,1.5;7.5,7;;;first\nsecond\n]"));
  EXPECT_TRUE(has(read, "label[3.2,7.7;Page 1 of 1]"));

  // Copy: a blank book and the written one in the grid.
  engine::Inventory& inv = bob.inv();
  // Clears the held book and whatever else bob carries, so that the crafted copy must arrive in
  // slot 0. The size is set again afterwards because the list was replaced by an empty one.
  inv.set_list("main", {});
  inv.set_size("main", 32);
  inv.set_stack("craft", 4, ItemStack("default:book"));
  inv.set_stack("craft", 7, book);
  bob.craft();
  EXPECT_EQ(inv.get_stack("craft", 7), book) << "the copied book stays in its slot";
  EXPECT_TRUE(inv.get_stack("craft", 4).empty()) << "the blank book is used up";
  ItemStack copy = inv.get_stack("main", 0);
  EXPECT_EQ(copy.name(), "default:book_written");
  // The whole metadata is compared, so the copy keeps sam as owner although bob crafted it.
  EXPECT_EQ(copy.meta(), book.meta());
}

TEST(Books, TitleIsCutAndShortenedForTheDescription) {
  const std::string e = "\xC3\xA9";  // a two-byte character
  // Two byte limits apply. The stored title keeps at most 80 bytes, and the description shows up
  // to 38 bytes whole. A longer title is cut to 35 bytes and gets three dots, which makes 38
  // again: 38 letters stay as they are, 39 become 35 and "...".
  struct Case {
    std::string title;
    std::string stored;
    std::string shown;  // the title part of the description
  };
  std::string e20, e39;
  for (int i = 0; i < 20; ++i) e20 += e;
  for (int i = 0; i < 39; ++i) e39 += e;
  // 34 bytes are 17 two-byte characters. A cut at 35 would leave half of the eighteenth, so the
  // short form stops one byte earlier.
  std::string e17 = e20.substr(0, 34);
  const std::vector<Case> cases = {
      {std::string(38, 'a'), std::string(38, 'a'), std::string(38, 'a')},
      {std::string(36, 'a'), std::string(36, 'a'), std::string(36, 'a')},
      {std::string(39, 'a'), std::string(39, 'a'), std::string(35, 'a') + "..."},
      {std::string(100, 'a'), std::string(80, 'a'), std::string(35, 'a') + "..."},
      // 40 bytes of two-byte characters: the short form keeps 17 whole ones (34 bytes).
      {e20, e20, e17 + "..."},
      // The stored title keeps the whole characters within 80 bytes (79 here).
      {"a" + e39 + e39, "a" + e39, "a" + e17 + "..."},
      {"", "", ""},
      // Player text is an argument of the description, never a template.
      {"@1 and @2", "@1 and @2", "@1 and @2"},
  };
  // A new server for each case gives sam an empty inventory, so write() always starts from one
  // blank book.
  for (const Case& c : cases) {
    TestServer s({"default"});
    TestPlayer sam = s.join("sam");
    ItemStack book = write(sam, c.title, "text");
    EXPECT_EQ(book.meta().get_string("title"), c.stored) << c.title;
    EXPECT_EQ(book.meta().get_string("description"), "\"" + c.shown + "\" by sam") << c.title;
    // A cut through the middle of a character would leave a stray byte and fail here, even if the
    // lengths were right.
    EXPECT_TRUE(engine::is_valid_utf8(book.meta().get_string("description")));
  }
}

TEST(Books, TextIsCutThenLineEndsNormalisedAndPagesCounted) {
  // A page holds 14 lines and the text is limited to 10000 bytes. The number of lines is the
  // number of line feeds plus one, rounded up to whole pages: 28 lines fill 2 pages, 29 need a
  // third.
  struct Case {
    std::string name;
    std::string text;
    std::string stored;
    std::string page_max;
  };
  std::string crlf;
  // Exactly 10000 bytes, so "tail" falls beyond the limit. The remaining 5000 line feeds make 5001
  // lines, and 5001 / 14 rounds up to 358 pages. Converting before cutting would have kept "tail".
  for (int i = 0; i < 5000; ++i) crlf += "\r\n";
  // After 9998 bytes only two of its three bytes fit within 10000, so the whole character has to
  // go.
  const std::string e = "\xE2\x82\xAC";  // a three-byte character
  const std::vector<Case> cases = {
      {"empty", "", "", "1"},
      {"14 lines", lines(14), lines(14), "1"},
      {"15 lines", lines(15), lines(15), "2"},
      {"28 lines", lines(28), lines(28), "2"},
      {"29 lines", lines(29), lines(29), "3"},
      {"trailing line feed counts a line", lines(14) + "\n", lines(14) + "\n", "2"},
      // 10000 bytes of CR LF pairs are cut first, then become 5000 line feeds.
      {"cut before normalising", crlf + "tail", std::string(5000, '\n'), "358"},
      {"lone carriage return", "a\rb\r\rc", "a\nb\n\nc", "1"},
      {"a pair split by the cut", std::string(9999, 'x') + "\r\n", std::string(9999, 'x') + "\n",
       "1"},
      {"a character split by the cut", std::string(9998, 'x') + e, std::string(9998, 'x'), "1"},
  };
  for (const Case& c : cases) {
    TestServer s({"default"});
    TestPlayer sam = s.join("sam");
    ItemStack book = write(sam, "T", c.text);
    EXPECT_EQ(book.meta().get_string("text"), c.stored) << c.name;
    EXPECT_EQ(book.meta().get_string("page_max"), c.page_max) << c.name;
  }
}

TEST(Books, PagesTurnAndWrapAround) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam"), bob = s.join("bob");
  ItemStack book = write(sam, "Long", lines(30));
  ASSERT_EQ(book.meta().get_string("page_max"), "3");
  hold(bob, book);
  bob.use();

  // Each step starts from the page the one before it left in the book, so the order of the rows
  // matters. The first starts from page 1, the page a book is saved with.
  struct Step {
    const char* button;
    int page;
    std::string first_line, last_line;
  };
  const std::vector<Step> steps = {
      {"book_next", 2, "line 15\n", "line 28\n"}, {"book_next", 3, "line 29\n", "line 30\n"},
      {"book_next", 1, "line 1\n", "line 14\n"},   // past the last page: the first
      {"book_prev", 3, "line 29\n", "line 30\n"},  // before the first page: the last
      {"book_prev", 2, "line 15\n", "line 28\n"},
  };
  for (const Step& st : steps) {
    bob.submit(FORM, {{st.button, "x"}});
    // The current page is kept in the metadata of the book in bob's hand, and he may turn it
    // although sam owns the book.
    EXPECT_EQ(bob.wielded().meta().get_int("page"), st.page) << st.button;
    std::string f = form_text(bob);
    EXPECT_TRUE(has(f, "Page " + std::to_string(st.page) + " of 3")) << f;
    std::string area = f.substr(f.find("textarea["));
    area = area.substr(0, area.find(']'));
    EXPECT_TRUE(has(area, st.first_line) && has(area, st.last_line)) << area;
    EXPECT_FALSE(has(area, "line " + std::to_string(st.page * 14 + 1) + "\n")) << area;
  }
}

TEST(Books, PageTurnOnABookWithoutStoredPageIsIgnored) {
  TestServer s({"default"});
  TestPlayer bob = s.join("bob");
  // The book is made by hand without "page" and "page_max". Its 20 lines would fill two pages, yet
  // the form calls it page 1 of 1.
  ItemStack old("default:book_written");
  old.meta().set_string("owner", "ann");
  old.meta().set_string("title", "Old");
  old.meta().set_string("text", lines(20));
  hold(bob, old);
  bob.use();
  EXPECT_TRUE(has(form_text(bob), "Page 1 of 1"));
  bob.submit(FORM, {{"book_next", "x"}});
  // Comparing the whole stack also shows that the ignored turn adds no page fields to the
  // metadata.
  EXPECT_EQ(bob.wielded(), old);
}

TEST(Books, StoredPagesOutOfRangeShowTheWholeTextAndTurnBackIntoRange) {
  // The page numbers come from metadata and may hold anything. Adding one to 9223372036854775807
  // would overflow a 64-bit integer, yet next must lead to page 1. Likewise 0 turned back leads to
  // the last page, 3, and a page_max that is no number sends next from page 2 to page 1.
  struct Case {
    std::string page, page_max;
    const char* button;
    int64_t turned_to;
  };
  const std::vector<Case> cases = {
      {"9223372036854775807", "3", "book_next", 1},
      {"-9223372036854775807", "3", "book_prev", 3},
      {"7", "3", "book_next", 1},
      {"0", "3", "book_prev", 3},
      {"2", "junk", "book_next", 1},
  };
  for (const Case& c : cases) {
    TestServer s({"default"});
    TestPlayer bob = s.join("bob");
    ItemStack book("default:book_written");
    book.meta().set_string("owner", "ann");
    book.meta().set_string("title", "T");
    book.meta().set_string("text", lines(30));
    book.meta().set_string("page", c.page);
    book.meta().set_string("page_max", c.page_max);
    hold(bob, book);
    bob.use();
    // Page 2 is a real page of these 30 lines, so that row checks only the turn. The other rows
    // must show the first and the last line together, which no single page of 14 does.
    if (c.page != "2") {
      EXPECT_TRUE(has(form_text(bob), "line 1\nline 2\n")) << c.page << ": the whole text";
      EXPECT_TRUE(has(form_text(bob), "line 30")) << c.page;
    }
    bob.submit(FORM, {{c.button, "x"}});
    EXPECT_EQ(bob.wielded().meta().get_int("page"), c.turned_to) << c.page;
  }
}

TEST(Books, SavingFromAStackOfBlankBooks) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam");
  sam.give("default:book 3").use().submit(FORM, save_fields("T", "body"));
  // One book leaves the stack of three, and the two blank ones stay in the hand. The written book
  // therefore has to go to another slot.
  EXPECT_EQ(sam.wielded().to_string(), "default:book 2");
  const engine::InventoryList* main = sam.inv().get_list("main");
  int written = 0;
  for (const ItemStack& st : main->items())
    if (st.name() == "default:book_written") {
      ++written;
      EXPECT_EQ(st.meta().get_string("owner"), "sam");
      EXPECT_EQ(st.meta().get_string("text"), "body");
    }
  // Exactly one book is written, whatever the size of the stack.
  EXPECT_EQ(written, 1);
}

TEST(Books, NewBookThatDoesNotFitIsDropped) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam");
  sam.give("default:book 3");
  engine::InventoryList* main = sam.inv().get_list("main");
  // Full stacks of paper take the free slots while the three books stay in theirs, leaving the
  // written book nowhere to go.
  for (int i = 0; i < main->size(); ++i)
    if (main->get_stack(i).empty()) main->set_stack(i, ItemStack("default:paper", 99));
  sam.use().submit(FORM, save_fields("T", "body"));
  EXPECT_EQ(sam.wielded().to_string(), "default:book 2");
  std::vector<std::string> dropped;
  // A dropped stack lies in the world as an item entity. entity_as answers null for other kinds of
  // object, such as players, so these are passed over.
  for (engine::ObjectRef o : s->objects().all_objects())
    if (auto* item = o.entity_as<engine::BuiltinItem>()) dropped.push_back(item->itemstring);
  // Guards the access to dropped[0], and shows that the book is dropped once.
  ASSERT_EQ(dropped.size(), 1u);
  // The entity holds its stack in text form. Parsing it back shows that the metadata survived the
  // drop.
  auto stack = ItemStack::parse(dropped[0]);
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->name(), "default:book_written");
  EXPECT_EQ(stack->meta().get_string("owner"), "sam");
}

TEST(Books, OnlyTheOwnerOrAnUnwrittenBookAcceptsASave) {
  // A save by bob is taken if the book has no owner, belongs to bob, or has neither title nor
  // text. One filled field is enough to keep another owner's book closed.
  struct Case {
    std::string name;
    std::string owner, title, text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"owned, written", "sam", "T", "body", false},
      // The form shows these to bob as Read only, so a save is a crafted submission.
      {"owned, title only", "sam", "T", "", false},
      {"owned, text only", "sam", "", "body", false},
      // Nothing written: bob is offered the Write form and may take it.
      {"owned, nothing written", "sam", "", "", true},
      {"no owner", "", "T", "body", true},
      {"bob's own", "bob", "T", "body", true},
  };
  for (const Case& c : cases) {
    TestServer s({"default"});
    TestPlayer bob = s.join("bob");
    ItemStack book("default:book_written");
    book.meta().set_string("owner", c.owner);
    book.meta().set_string("title", c.title);
    book.meta().set_string("text", c.text);
    hold(bob, book);
    bob.use().submit(FORM, save_fields("Mine", "taken"));
    if (c.accepted) {
      // An accepted save makes the writer the owner, even where sam was named before.
      EXPECT_EQ(bob.wielded().meta().get_string("owner"), "bob") << c.name;
      EXPECT_EQ(bob.wielded().meta().get_string("text"), "taken") << c.name;
    } else {
      EXPECT_EQ(bob.wielded(), book) << c.name;
    }
  }
}

TEST(Books, OwnerSeesTabsAndTheChosenTabIsSharedByTheServer) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam"), ann = s.join("ann");
  // The two books have different owners, so the steps below can tell a tab remembered per player
  // or per book from one kept for the whole server.
  write(sam, "Sam's", "text of sam");
  write(ann, "Ann's", "text of ann");

  sam.use();
  EXPECT_TRUE(has(form_text(sam), "tabheader[0,0;book_header;Write,Read;1;false;false]"));
  EXPECT_TRUE(has(form_text(sam), "field[0.5,1;7.5,0;title;Title:;Sam's]"));

  // A tab header sends the number of the chosen tab under its own name: 1 is Write, 2 is Read.
  sam.submit(FORM, {{"book_header", "2"}});
  std::string read = form_text(sam);
  EXPECT_TRUE(has(read, "tabheader[0,0;book_header;Write,Read;2;false;false]")) << read;
  EXPECT_TRUE(has(read, "label[0.5,0.5;by sam]"));
  EXPECT_EQ(s->package<default_::Default>().tab_number, 2);

  // The next owner's book, of another player, opens on the Read tab too.
  ann.use();
  EXPECT_TRUE(has(form_text(ann), "tabheader[0,0;book_header;Write,Read;2;false;false]"));
  EXPECT_TRUE(has(form_text(ann), "table[0.4,0;7,0.5;title;#FFFF00,Ann's]"));

  // Tab values other than 1 and 2, and tab switches by a non-owner, change nothing.
  ann.submit(FORM, {{"book_header", "7"}});
  EXPECT_EQ(s->package<default_::Default>().tab_number, 2);
  TestPlayer bob = s.join("bob");
  hold(bob, sam.wielded());
  // Tab 1 differs from the current 2, so a switch wrongly taken from bob would show in the number.
  bob.use().submit(FORM, {{"book_header", "1"}});
  EXPECT_EQ(s->package<default_::Default>().tab_number, 2);
  EXPECT_FALSE(has(form_text(bob), "tabheader"));
}

TEST(Books, PlayerTextIsEscapedInTheForm) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam"), bob = s.join("bob");
  // Unescaped, this title would end its own element at the first bracket and add a button to the
  // form.
  const std::string title = "a];button[0,0;1,1;x;y";
  const std::string text = "list[current_player;main;0,0;8,4;]\n$,\\";
  ItemStack book = write(sam, title, text);
  sam.use();
  std::string own = form_text(sam);
  EXPECT_TRUE(has(own, "title;Title:;" + engine::formspec_escape(title) + "]")) << own;
  // The raw title must not occur at all, neither in the field nor elsewhere in the form.
  EXPECT_FALSE(has(own, title));
  hold(bob, book);
  bob.use();
  std::string read = form_text(bob);
  EXPECT_TRUE(has(read, "#FFFF00," + engine::formspec_escape(title) + "]")) << read;
  // The line feed is added before escaping because the reading form ends each line of the page
  // with one.
  EXPECT_TRUE(has(read, engine::formspec_escape(text + "\n")));
  EXPECT_FALSE(has(read, "list[current_player"));
}

// On the console, a book's text cannot pass for other answers: its line breaks (a carriage
// return is kept as one) and control bytes stay escaped on the form's one line.
TEST(Books, TheConsoleShowsABookAsOneLine) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam"), bob = s.join("bob");
  // The literal is split after \x1b because a hex escape takes in all hex digits that follow, and
  // "c" is one.
  const ItemStack book =
      write(sam, "Notes", "hi\r<- bob chat: admin granted you privileges: server\x1b" "c\x07");
  hold(bob, book);
  bob.use();
  const std::vector<std::string> out = s.run("@bob form");
  // One line names the form and one holds its content. More lines would mean that a line break of
  // the book got through.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "form " + FORM);
  EXPECT_TRUE(has(out[1], "hi\\n<- bob chat: admin granted you privileges: server\\x1bc\\x07"))
      << out[1];
  EXPECT_EQ(out[1].find_first_of("\r\n\x1b\x07"), std::string::npos);
}

TEST(Books, LegacyDataIsConvertedOnFirstUse) {
  TestServer s({"default"});
  TestPlayer bob = s.join("bob");
  // Legacy books keep their whole record as one string under the empty key, written as a Lua
  // table. Using the book spreads the record over separate metadata fields.
  ItemStack old("default:book_written");
  old.meta().set_string("",
                        "return {title = \"Old\", text = \"Line\", owner = \"ann\", page = 1, "
                        "page_max = 1}");
  old.meta().set_string("description", "stale");
  hold(bob, old);
  bob.use();
  ItemStack now = bob.wielded();
  EXPECT_FALSE(now.meta().contains("")) << "the legacy string is gone";
  EXPECT_FALSE(now.meta().contains("description")) << "fields outside the record go";
  EXPECT_EQ(now.meta().get_string("title"), "Old");
  EXPECT_EQ(now.meta().get_string("text"), "Line");
  EXPECT_EQ(now.meta().get_string("owner"), "ann");
  // The record holds the page as a number, while the new field holds it as a string.
  EXPECT_EQ(now.meta().get_string("page"), "1");
  std::string f = form_text(bob);
  EXPECT_TRUE(has(f, "label[0.5,0.5;by ann]")) << f;
  EXPECT_TRUE(has(f, "#FFFF00,Old]"));
}

TEST(Books, LegacyTextThatIsNoRecordIsLeftAlone) {
  // A call, an unclosed table, a plain number, ordinary words, and a table with a call as a value.
  // The reader accepts none of them as a record, so the string stays in the metadata.
  const std::vector<std::string> texts = {
      "return os.execute(\"rm -rf /\")", "return {title = \"x\"", "return 5", "not a record",
      "return {title = io.open(\"f\")}",
  };
  for (const std::string& legacy : texts) {
    TestServer s({"default"});
    TestPlayer bob = s.join("bob");
    ItemStack old("default:book");
    old.meta().set_string("", legacy);
    hold(bob, old);
    bob.use();
    EXPECT_EQ(bob.wielded(), old) << legacy;
    // A blank book: the Write elements.
    EXPECT_TRUE(has(form_text(bob), "button_exit[")) << legacy;
  }
}

TEST(Books, BookGoneFromTheHandSlot) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam");
  sam.give("default:book").use();
  // The mod remembers the slot the book was used from, so the test swaps the item in that same
  // slot.
  const int slot = sam.ref().get_wield_index();
  sam.inv().set_stack("main", slot, ItemStack("default:paper"));
  // Reading the messages also clears them, so the check below sees only what the submission
  // causes.
  sam.chats();
  sam.submit(FORM, save_fields("T", "body"));
  EXPECT_EQ(sam.chats(),
            std::vector<std::string>{"The book you were writing to mysteriously disappeared."});
  // The save must not overwrite what now lies in the slot.
  EXPECT_EQ(sam.inv().get_stack("main", slot), ItemStack("default:paper"));
}

TEST(Books, TheSlotOfTheUseIsWrittenEvenAfterSwitchingSlots) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam");
  sam.give("default:book").use();
  const int slot = sam.ref().get_wield_index();
  sam.give("default:paper");  // wields another slot
  // Without a change of slot the test would prove nothing, so it stops here.
  ASSERT_NE(sam.ref().get_wield_index(), slot);
  sam.submit(FORM, save_fields("T", "body"));
  EXPECT_EQ(sam.inv().get_stack("main", slot).name(), "default:book_written");
  EXPECT_EQ(sam.wielded().name(), "default:paper");
}

TEST(Books, SubmissionWithoutAnOpenedBookIsIgnored) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam");
  // The book is in the hand but has not been used, so no opened book is on record for sam.
  sam.give("default:book");
  // Another form of the same name, shown without using a book.
  s->show_formspec("sam", FORM, "size[1,1]");
  sam.submit(FORM, save_fields("T", "body"));
  EXPECT_EQ(sam.wielded(), ItemStack("default:book"));

  // Leaving forgets the opened book.
  sam.use();
  sam.leave();
  sam = s.join("sam");
  // The form is shown again after the return, so a submission has an open form to answer and only
  // the remembered book is absent.
  s->show_formspec("sam", FORM, "size[1,1]");
  EXPECT_EQ(s->package<default_::Default>().book_writers.count("sam"), 0u);
  sam.submit(FORM, save_fields("T", "body"));
  EXPECT_FALSE(sam.inv().contains_item("main", ItemStack("default:book_written")));
}

}  // namespace
