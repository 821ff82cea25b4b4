// One QApplication for the whole test program, made when the tests start (not when
// they are listed), on the offscreen platform unless another is set. Test folders
// declared QTAPP (cmake/VeltraneTargets.cmake) are built with it.
#include <gtest/gtest.h>

#include <QApplication>

namespace {
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "veltrane-test";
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
