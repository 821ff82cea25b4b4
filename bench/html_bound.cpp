// The structure bound on HTML from outside (base/html_bound.h), and what the text layout costs
// the window's thread on what it lets through.
//
//   bench_html_bound shapes [runs]
//     The bound's CPU time (this thread's, the fastest of runs, default 5) on hostile pages at
//     n and 2n: distinct tag names, one long line, one long word, deep nesting of tables,
//     blocks and inline elements, many cells, closing tags of elements never opened, and a
//     page over the tag limit (shown as its text); both sizes of a shape within the tag limit
//     but the last, so that both take the same road. Exit status 1 when a doubling of the page
//     costs more than 2.5 times.
//   bench_html_bound layout [cards...]
//     Newsletters of that many product cards (tests/data/html/newsletter-80-cards.html with
//     its rows repeated or dropped; default 40 80 160 240 320 480 640), the same made safe as
//     the preview makes a mail of a sender who is no contact safe, a 2 MB report, the
//     page of 99,900 distinct tags: what the bound makes of each, and what the layout costs
//     at the preview's width (this thread's CPU time): reading the markup into a text document
//     and laying it out, unbounded (up to 200 KB) and bounded, then the longest busy stretch
//     of the window's thread (one turn of its event loop) in a real view that reads the page
//     away from it, as the preview does.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTextDocument>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/html_bound.h"
#include "core/html_text.h"
#include "measure.h"
#include "platform/widgets/html_view.h"

namespace {

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Shape {
  const char* name;
  std::size_t n;  // units at the smaller size
  std::function<std::string(std::size_t)> page;
};

std::string DistinctNames(std::size_t n) {
  std::string page = Repeat("<div>", 64);
  char name[16];
  for (std::size_t i = 1; i <= n; ++i) {
    std::snprintf(name, sizeof name, "<a%05zu>x", i);
    page += name;
  }
  return page;
}

std::string Cells(std::size_t n) {
  std::string page = "<table>";
  for (std::size_t i = 0; i < n; ++i) page += (i % 64 == 0 ? "<tr><td>c" : "<td>c");
  return page + "</table>";
}

int Shapes(int runs) {
  const Shape shapes[] = {
      {"distinct names", 49900, DistinctNames},
      {"long <pre> line", 1u << 20, [](std::size_t n) { return "<pre>" + std::string(n, 'A') + "</pre>"; }},
      {"long word in <p>", 1u << 20, [](std::size_t n) { return "<p>" + std::string(n, 'w') + "</p>"; }},
      {"nested tables", 8000,
       [](std::size_t n) { return Repeat("<table><tr><td>", n) + "deepest" + Repeat("</td></tr></table>", n); }},
      {"nested divs", 24000, [](std::size_t n) { return Repeat("<div>", n) + "x" + Repeat("</div>", n); }},
      {"nested spans", 24000, [](std::size_t n) { return Repeat("<span>", n) + "x" + Repeat("</span>", n); }},
      {"many cells", 24000, Cells},
      {"stray closing tags", 45000, [](std::size_t n) { return Repeat("<b>", 250) + Repeat("</i>x", n); }},
      {"over the tag limit", 200000, [](std::size_t n) { return Repeat("<b>x</b>", n); }},
  };
  std::printf("%-22s %10s %10s %10s %10s %7s\n", "shape", "bytes", "n ms", "2n ms", "outcome", "ratio");
  bool linear = true;
  for (const Shape& s : shapes) {
    double ms[2] = {0, 0};
    std::size_t bytes = 0;
    std::string outcome;
    for (int k = 0; k < 2; ++k) {
      const std::string page = s.page(s.n << k);
      bytes = page.size();
      std::vector<double> t;
      (void)vt::BoundHtml(page);  // the heap grown first
      for (int r = 0; r < runs; ++r) {
        const double start = bench::ThreadMs();
        const vt::BoundedHtml b = vt::BoundHtml(page);
        t.push_back(bench::ThreadMs() - start);
        outcome = b.asText ? "text" : "depth " + std::to_string(b.tableDepth);
      }
      ms[k] = *std::min_element(t.begin(), t.end());
    }
    const double ratio = ms[0] > 0 ? ms[1] / ms[0] : 0;
    linear = linear && ratio <= 2.5;
    std::printf("%-22s %10zu %10.1f %10.1f %10s %7.2f%s\n", s.name, bytes, ms[0], ms[1], outcome.c_str(), ratio,
                ratio > 2.5 ? "  over 2.5" : "");
  }
  return linear ? 0 : 1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture with as many rows of two cards as asked for.
std::string Newsletter(int cards) {
  const std::string page = ReadFile(VELTRANE_SOURCE_DIR "/tests/data/html/newsletter-80-cards.html");
  const std::string open = "<!-- row -->", close = "<!-- /row -->\n";
  const std::size_t first = page.find(open), end = page.find(close, first) + close.size();
  const std::size_t last = page.rfind(close) + close.size();
  return page.substr(0, first) + Repeat(page.substr(first, end - first), static_cast<std::size_t>(cards / 2)) +
         page.substr(last);
}

std::string Report(std::size_t bytes) {
  std::string body;
  while (body.size() < bytes)
    body += "<p style=\"font-family:Arial;font-size:13px\">" + Repeat("The quarter closed with steady figures. ", 20) +
            "</p>\n";
  return "<html><body><table width=\"600\" align=\"center\"><tr><td>" + body + "</td></tr></table></body></html>";
}

constexpr int kWidth = 900;  // about the preview pane's width on a common screen

// Reading the markup into a text document, and laying it out at the view's width, in ms of
// this thread's CPU time (the fastest of three).
void ReadAndLayOut(const std::string& html, double& readMs, double& layoutMs) {
  readMs = layoutMs = 1e9;
  for (int run = 0; run < 3; ++run) {
    QTextDocument doc;
    double start = bench::ThreadMs();
    doc.setHtml(QString::fromStdString(html));
    readMs = std::min(readMs, bench::ThreadMs() - start);
    start = bench::ThreadMs();
    doc.setTextWidth(kWidth);
    (void)doc.size();
    layoutMs = std::min(layoutMs, bench::ThreadMs() - start);
  }
}

// The longest the window's thread works without coming back to its event loop (its CPU time
// in one call that handles what is pending) from handing a view the page until it has had
// nothing to do for 50 calls in a row, as the preview shows a mail.
double LongestTurn(const std::string& html) {
  vt::widgets::HtmlView view;
  view.SetLoadAway(true);
  view.resize(kWidth, 700);
  view.show();
  QApplication::processEvents();
  bool done = false;
  QObject::connect(&view, &vt::widgets::HtmlView::DocumentComplete, [&] { done = true; });
  double start = bench::ThreadMs();
  view.SetHtml(html);
  double longest = bench::ThreadMs() - start;
  for (int quiet = 0; quiet < 50;) {
    start = bench::ThreadMs();
    QApplication::processEvents(QEventLoop::AllEvents);
    const double turn = bench::ThreadMs() - start;
    longest = std::max(longest, turn);
    quiet = done && turn < 1 ? quiet + 1 : 0;
    if (turn < 1) QThread::msleep(2);
  }
  return longest;
}

void LayoutRow(const std::string& name, const std::string& page) {
  const vt::BoundedHtml b = vt::BoundHtml(page);
  double readRaw = -1, layoutRaw = -1, read = 0, layout = 0;
  if (page.size() <= 200000) ReadAndLayOut(page, readRaw, layoutRaw);
  ReadAndLayOut(b.html, read, layout);
  const double turn = LongestTurn(page);
  std::printf("%-16s %8zu %6d %6zu %8zu %8zu %8.0f %8.0f %8.0f %8.0f %8.0f\n", name.c_str(), page.size() / 1024,
              b.asText ? -1 : b.tableDepth, b.tagsLeftOut, b.layoutCost, b.tableLayoutCost, readRaw, layoutRaw, read,
              layout, turn);
  std::fflush(stdout);
}

int Layout(const std::vector<int>& cards) {
  {
    double read = 0, layout = 0;  // the fonts and the layout's code loaded first
    ReadAndLayOut(Newsletter(2), read, layout);
  }
  std::printf("%-16s %8s %6s %6s %8s %8s %8s %8s %8s %8s %8s\n", "page", "KB", "depth", "cut", "work", "table",
              "read raw", "lay raw", "read", "lay out", "turn");
  for (int c : cards) LayoutRow(std::to_string(c) + " cards", Newsletter(c));
  // As the preview shows a newsletter from a sender who is no contact: made safe, its
  // pictures not shown but their alt text in small frames (one-cell tables).
  const auto safe = [](const std::string& page) {
    return modApplication::MakeSafeHTML(page, 1, [](std::string_view) { return false; });
  };
  for (int c : cards) LayoutRow(std::to_string(c) + " made safe", safe(Newsletter(c)));
  LayoutRow("report 2 MB", Report(2u << 20));
  LayoutRow("99,900 names", DistinctNames(99900));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "shapes";
  if (mode == "shapes") return Shapes(argc > 2 ? std::atoi(argv[2]) : 5);
  if (mode == "layout") {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> cards;
    for (int i = 2; i < argc; ++i) cards.push_back(std::atoi(argv[i]));
    if (cards.empty()) cards = {40, 80, 160, 240, 320, 480, 640};
    return Layout(cards);
  }
  std::fprintf(stderr, "usage: bench_html_bound shapes [runs] | layout [cards...]\n");
  return 2;
}
