// One QApplication for the whole test program (the preview pane's widgets), offscreen
// unless another platform is set.
#include <gtest/gtest.h>

#include <QApplication>

namespace {
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_hostile";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

[[maybe_unused]] testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace
