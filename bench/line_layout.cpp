// The text layout's cost by the length of a line, which picks the limits of
// platform/widgets/long_lines.h, and the cost of those steps at n and 2n: CPU time of this
// thread (the best of 3), a text document alone at an 800-pixel width, offscreen.
//
//   bench_line_layout
//
// Prints, for a paragraph of n letters: its layout as one word in the document's usual wrap
// mode (at a word's end, else anywhere where a word does not fit the line), in the view-side
// wrap modes there are instead (only at a word's end: a longer word runs past the line, and
// is drawn whole at every paint; anywhere: every word of every line may be cut), and in the
// usual mode with a place to break after every kLongestWord letters; then, for pages of one
// line of 2 and 4 MB (a plain mail's text and a <pre> line), the reading into a document, the
// breaking for the layout, the layout of the whole document, its longest paragraph, and the
// text as written again (ReadAsWritten's copy without the breaks).
#include <time.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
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
  std::printf("%10s %16s %14s %14s %20s\n", "n", "usual wrap", "word ends only", "anywhere", "break every 1,000");
  for (int n : {1000, 4000, 16384, 65536, 262144}) {
    struct Way {
      bool broken;
      QTextOption::WrapMode wrap;
    };
    const Way ways[] = {{false, QTextOption::WrapAtWordBoundaryOrAnywhere},
                        {false, QTextOption::WordWrap},
                        {false, QTextOption::WrapAnywhere},
                        {true, QTextOption::WrapAtWordBoundaryOrAnywhere}};
    double ms[4];
    for (int w = 0; w < 4; ++w) {
      QString text;
      for (int i = 0; i < n; ++i) {
        text += 'A';
        if (ways[w].broken && i % kLongestWord == kLongestWord - 1) text += QChar(vt::widgets::kBreakMark);
      }
      std::unique_ptr<QTextDocument> doc;
      ms[w] = BestOf3(
          [&] {
            doc = std::make_unique<QTextDocument>();
            QTextOption option = doc->defaultTextOption();
            option.setWrapMode(ways[w].wrap);
            doc->setDefaultTextOption(option);
            doc->setTextWidth(800);
            doc->setPlainText(text);
          },
          [&] { (void)doc->documentLayout()->documentSize(); });
    }
    std::printf("%10d %16.1f %14.1f %14.1f %20.1f\n", n, ms[0], ms[1], ms[2], ms[3]);
    std::fflush(stdout);
  }
  std::printf("\npages of one line, through the steps (ms of CPU)\n");
  std::printf("%-8s %5s %8s %8s %9s %12s %8s\n", "page", "MB", "read", "break", "layout", "longest par.", "written");
  for (const char* kind : {"plain", "pre"})
    for (int mb : {2, 4}) {
      const QString line(mb << 20, 'A');
      const QString page = std::string_view(kind) == "pre" ? "<pre>" + line + "</pre>"
                                                           : "<font face='Courier New'>" + line + "</font>";
      std::unique_ptr<QTextDocument> doc;
      const double readMs = BestOf3([&] { doc = std::make_unique<QTextDocument>(); }, [&] { doc->setHtml(page); });
      const double breakMs = BestOf3(
          [&] {
            doc = std::make_unique<QTextDocument>();
            doc->setHtml(page);
          },
          [&] { vt::widgets::BreakForLayout(doc.get()); });
      doc->setTextWidth(800);
      const double t0 = CpuMs();
      (void)doc->documentLayout()->documentSize();
      const double layoutMs = CpuMs() - t0;
      int longest = 0;
      for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) longest = std::max(longest, b.length() - 1);
      qsizetype written = 0;
      const double writtenMs = BestOf3([] {},
                                       [&] {
                                         vt::widgets::ReadAsWritten(*doc, [&](const QTextDocument& d) {
                                           written = d.toPlainText().size();
                                         });
                                       });
      std::printf("%-8s %5d %8.0f %8.0f %9.0f %12d %8.0f%s\n", kind, mb, readMs, breakMs, layoutMs, longest, writtenMs,
                  written == line.size() ? "" : " (not the line as written)");
      std::fflush(stdout);
    }
  return 0;
}
