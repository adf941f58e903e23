/*
 * Checks deleting a customer by id: only that row goes, and the answer is the number removed, 1
 * the first time and 0 for a repeat or an unknown id; an id sent as text is refused with an error
 * naming id, and the table is left as it was.
 */
#include "test_support.h"

namespace nuvark::testing {
namespace {

using CustomerCommands = StoreTest;

// Customer 8 has a non-zero due balance, and deleting 7 must not touch it.
TEST_F(CustomerCommands, DeleteRemovesOnlyThatCustomerAndAnswersTheCount) {
  call("db_upsert_customers", Json{{"customers", Json::parse(R"([
    {"id":7,"name":"রহিম","due_balance":0},
    {"id":8,"name":"করিম","due_balance":120}
  ])")}});
  EXPECT_EQ(call("db_delete_customer", Json{{"id", 7}}), Json(1));
  Json list = call("db_get_customers");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], 8);
  // Deleting again, or an id never stored, changes nothing and is no error.
  EXPECT_EQ(call("db_delete_customer", Json{{"id", 7}}), Json(0));
  EXPECT_EQ(call("db_delete_customer", Json{{"id", -1}}), Json(0));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM customers"), 1);
  EXPECT_NE(call_error("db_delete_customer", Json{{"id", "8"}}).find("id"), std::string::npos);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM customers"), 1);
}

}  // namespace
}  // namespace nuvark::testing
