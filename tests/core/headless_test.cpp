/*
 * Drives the two front ends with the fixture's dispatcher: run_stdio reads requests line by line
 * and writes one JSON answer line each, with ok holding the result or error holding the message,
 * and run_call runs a single command, printing the result and returning 0, or returning 1 with the
 * message on the error stream when the argument text is not valid JSON.
 */
#include <sstream>

#include "app/headless.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

using Headless = StoreTest;

TEST_F(Headless, StdioAnswersOneLinePerRequestWithValuesAsJson) {
  call("db_upsert_products", Json::parse(R"({"products":[{"id":5,"name":"Tea","price":20}]})"));
  std::istringstream in(
      "{\"cmd\":\"db_get_products\",\"args\":{}}\n"
      "\n"
      "{\"cmd\":\"DB_INIT\"}\n"
      "not json\n"
      "{\"cmd\":\"db_init\"}\n");
  std::ostringstream out;
  EXPECT_EQ(app::run_stdio(*dispatcher_, in, out), 0);
  std::istringstream lines(out.str());
  std::string line;
  std::vector<Json> answers;
  while (std::getline(lines, line)) answers.push_back(Json::parse(line));
  // Five input lines give four answers because the blank line gets none; the unknown upper-case
  // name and the unparsable line each get an error.
  ASSERT_EQ(answers.size(), 4u);
  ASSERT_TRUE(answers[0]["ok"].is_array());  // rows written straight as JSON text stay JSON
  EXPECT_EQ(answers[0]["ok"][0]["name"], "Tea");
  EXPECT_NE(answers[1]["error"].get<std::string>().find("DB_INIT"), std::string::npos);
  EXPECT_TRUE(answers[2].contains("error"));
  EXPECT_TRUE(answers[3].contains("ok"));
  EXPECT_TRUE(answers[3]["ok"].is_null());
}

TEST_F(Headless, CallPrintsResultOrError) {
  std::ostringstream out, err;
  EXPECT_EQ(app::run_call(*dispatcher_, "db_get_product_count", "{}", out, err), 0);
  // The count is printed as plain JSON followed by a newline.
  EXPECT_EQ(out.str(), "0\n");
  std::ostringstream out2, err2;
  EXPECT_EQ(app::run_call(*dispatcher_, "db_get_product_count", "{oops", out2, err2), 1);
  EXPECT_TRUE(out2.str().empty());
  EXPECT_FALSE(err2.str().empty());
}

}  // namespace
}  // namespace nuvark::testing
