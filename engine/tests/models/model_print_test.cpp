// The model code's developer print.
#include "model_fixture.h"

namespace engine::testing {
namespace {

class ModelPrint : public ModelFixture {};

TEST_F(ModelPrint, FormatsOnceAndChoosesTheMessageBoxFromLevelTwo) {
  const Ptr format = guest_text("%s has %d%%");
  const struct {
    i32 level;
    bool box;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
  for (const auto& c : cases) {
    fs.developer_texts.clear();
    fs.message_boxes.clear();
    set_developer(c.level);
    invoke(model_print_developer, format, guest_text("x"), 50);
    const std::vector<std::string> expected{"x has 50%"};
    EXPECT_EQ(fs.message_boxes, c.box ? expected : std::vector<std::string>{}) << "level " << c.level;
    EXPECT_EQ(fs.developer_texts, c.box ? std::vector<std::string>{} : expected)
        << "the finished text is printed as it is, its percent sign not read again";
  }
}

TEST_F(ModelPrint, ALongTextIsCutToTheBuffer) {
  invoke(model_print_developer, guest_text(std::string(3000, 'a').c_str()));
  ASSERT_EQ(fs.developer_texts.size(), 1u);
  EXPECT_EQ(fs.developer_texts[0], std::string(1023, 'a'));
}

}  // namespace
}  // namespace engine::testing
