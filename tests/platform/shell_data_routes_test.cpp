/*
 * Puts under test how data items reach the one document that is shown, through numbered questions
 * that stay open until there is something to answer. Asking with true makes the asker the shown
 * document and stops the open question of the one before; asking with false only continues for a
 * document that is still shown. An item delivered while no question is open waits for the next
 * one.
 */
#include "platform/gtk/shell_data_routes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmorin {
namespace {

using Answers = std::vector<ShellDataRoutes::Answer>;

// One answer as text: "<question>:<channel>=<data>", or "<question>:stop".
std::vector<std::string> texts(const Answers& answers) {
  std::vector<std::string> out;
  for (const auto& a : answers)
    out.push_back(std::to_string(a.question) + ":" +
                  (a.item ? a.item->channel + "=" + a.item->data : "stop"));
  return out;
}

using Texts = std::vector<std::string>;

TEST(ShellDataRoutes, DataGoesOnlyToTheDocumentShownAndTheOneBeforeItStopsAsking) {
  ShellDataRoutes routes;
  EXPECT_EQ(texts(routes.ask(1, "old", true)), Texts{});
  // An answer uses up its question, so the document has to ask again, as question 2 does, before
  // it can get more.
  EXPECT_EQ(texts(routes.deliver({"toast", "a"})), Texts{"1:toast=a"});
  EXPECT_EQ(texts(routes.ask(2, "old", false)), Texts{});
  // The same address loaded again: a second document of the view asks.
  EXPECT_EQ(texts(routes.ask(3, "new", true)), Texts{"2:stop"}) << "the old one's open question ends";
  EXPECT_EQ(texts(routes.ask(4, "old", false)), Texts{"4:stop"}) << "a late question of the old one";
  // The refused question 4 left question 3 open, and the item goes there.
  EXPECT_EQ(texts(routes.deliver({"info", "b"})), Texts{"3:info=b"});
  EXPECT_EQ(texts(routes.ask(5, "new", false)), Texts{});
}

TEST(ShellDataRoutes, DataWaitsForTheShownDocumentAndGoesWithADocumentThatLeft) {
  ShellDataRoutes routes;
  // Before any document asked, data is for the first one.
  EXPECT_EQ(texts(routes.deliver({"a", "1"})), Texts{});
  EXPECT_EQ(texts(routes.deliver({"b", "2"})), Texts{});
  // One question takes one item, oldest first, so two waiting items need two questions.
  EXPECT_EQ(texts(routes.ask(1, "first", true)), Texts{"1:a=1"});
  EXPECT_EQ(texts(routes.ask(2, "first", false)), Texts{"2:b=2"});
  // Kept while the shown document was busy, then another document came.
  EXPECT_EQ(texts(routes.deliver({"c", "3"})), Texts{});
  EXPECT_EQ(texts(routes.ask(3, "second", true)), Texts{}) << "what waited for the first one is dropped";
  // Getting "d" and not "c" confirms that the older item is gone and not merely queued.
  EXPECT_EQ(texts(routes.deliver({"d", "4"})), Texts{"3:d=4"});
}

TEST(ShellDataRoutes, ADocumentBackFromTheCacheIsShownAgain) {
  ShellDataRoutes routes;
  routes.ask(1, "a", true);
  routes.ask(2, "b", true);
  // Having been replaced by "b" does not bar "a": asking with true shows it again and stops
  // question 2.
  EXPECT_EQ(texts(routes.ask(3, "a", true)), Texts{"2:stop"});
  EXPECT_EQ(texts(routes.deliver({"x", "y"})), Texts{"3:x=y"});
}

TEST(ShellDataRoutes, WaitingDataIsCapped) {
  ShellDataRoutes routes;
  // Two items more than fit are delivered, numbered from 0, so 0 and 1 are pushed out and 2 is the
  // oldest left.
  for (std::size_t i = 0; i < ShellDataRoutes::kMaxWaiting + 2; ++i) routes.deliver({"n", std::to_string(i)});
  EXPECT_EQ(texts(routes.ask(1, "d", true)), Texts{"1:n=2"}) << "the oldest went first";
}

}  // namespace
}  // namespace velmorin
