// The text layout's cost by the length of a line, which picks the limits of
// platform/widgets/long_lines.h, and the cost of those steps at n and 2n: CPU time of this
// thread (the best of 3), a text document alone at an 800-pixel width, offscreen.
//
//   bench_line_layout
//
// Prints, for a paragraph of n letters: its layout as one word and with a place to break
// after every kLongestWord letters; then, for pages of one line of 2 and 4 MB (a plain
// mail's text and a <pre> line), the breaking of the markup, the reading into a document,
// the split into paragraphs, the layout of the whole document and its longest paragraph.
#include <time.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/widgets/long_lines.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double BestOf3(const std::function<void()>& prepare, const std::function<void()>& measured) {
  double best = 1e18;
  for (int run = 0; run < 3; ++run) {
    prepare();
    const double t0 = CpuMs();
    measured();
    best = std::min(best, CpuMs() - t0);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  using vt::widgets::kLongestWord;
  std::printf("one paragraph of n letters, layout at 800 pixels (ms of CPU)\n");
  std::printf("%10s %14s %20s\n", "n", "one word", "break every 1,000");
  for (int n : {1000, 4000, 16384, 65536, 262144}) {
    double ms[2];
    for (int broken = 0; broken < 2; ++broken) {
      QString text;
      for (int i = 0; i < n; ++i) {
        text += 'A';
        if (broken && i % kLongestWord == kLongestWord - 1) text += QChar(vt::widgets::kBreakMark);
      }
      std::unique_ptr<QTextDocument> doc;
      ms[broken] = BestOf3(
          [&] {
            doc = std::make_unique<QTextDocument>();
            doc->setTextWidth(800);
            doc->setPlainText(text);
          },
          [&] { (void)doc->documentLayout()->documentSize(); });
    }
    std::printf("%10d %14.1f %20.1f\n", n, ms[0], ms[1]);
    std::fflush(stdout);
  }
  std::printf("\npages of one line, through the steps (ms of CPU)\n");
  std::printf("%-8s %5s %8s %8s %8s %9s %12s\n", "page", "MB", "break", "read", "split", "layout", "longest par.");
  for (const char* kind : {"plain", "pre"})
    for (int mb : {2, 4}) {
      const QString line(mb << 20, 'A');
      const QString page = std::string_view(kind) == "pre" ? "<pre>" + line + "</pre>"
                                                           : "<font face='Courier New'>" + line + "</font>";
      QString broken;
      const double breakMs = BestOf3([] {}, [&] { broken = vt::widgets::BreakLongWordsInMarkup(page); });
      std::unique_ptr<QTextDocument> doc;
      const double readMs = BestOf3([&] { doc = std::make_unique<QTextDocument>(); }, [&] { doc->setHtml(broken); });
      const double splitMs = BestOf3(
          [&] {
            doc = std::make_unique<QTextDocument>();
            doc->setHtml(broken);
          },
          [&] { vt::widgets::SplitLongParagraphs(doc.get()); });
      doc->setTextWidth(800);
      const double t0 = CpuMs();
      (void)doc->documentLayout()->documentSize();
      const double layoutMs = CpuMs() - t0;
      int longest = 0;
      for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) longest = std::max(longest, b.length() - 1);
      std::printf("%-8s %5d %8.0f %8.0f %8.0f %9.0f %12d\n", kind, mb, breakMs, readMs, splitMs, layoutMs, longest);
      std::fflush(stdout);
    }
  return 0;
}
