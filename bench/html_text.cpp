// Text-to-HTML conversion, HTML cleaning and link detection on ordinary, large and hostile
// inputs: every case must stay linear in the size of the text. Each case runs at 1 KiB,
// 64 KiB and 4 MiB; compare the bytes_per_second column across the three sizes (a case
// whose rate falls with the size is not linear). The heap is tuned as the client tunes it
// at start: otherwise whether a large page comes from fresh pages of memory (costly on a
// virtual machine) depends on the cases that ran before.
#include <benchmark/benchmark.h>

#include <string>

#include "core/html_text.h"
#include "ui/frame/frm_main.h"

namespace {

std::string RepeatTo(const std::string& unit, std::size_t size) {
  std::string s;
  s.reserve(size + unit.size());
  while (s.size() < size) s += unit;
  return s;
}

const char* const kPlainUnits[] = {
    "Hello Ann, see http://x.org/a?b=1 or mail ann@x.org.\r\n",  // 0 ordinary text
    "a@",                                                        // 1 "@" without end
    "http://a.b/https://c.d/e@f.g ",                             // 2 a link inside a link
    "http:",                                                     // 3 links that never end
    "a.b@",                                                      // 4 one endless mail word
    "x  ",                                                       // 5 double spaces
    "<&>\"'",                                                    // 6 escapes only
    "see http://a.bc/d?e=1 ok ",                                 // 7 many web addresses
    "mail ann@b.cd now ",                                        // 8 many mail addresses
    "https://a.b/c http://d.e/f@g.h x@y.z, ",                    // 9 every kind of link mixed
    "http://a.b/c@d.e.",                                         // 10 links that end at a full stop
};
const char* const kHtmlUnits[] = {
    "<p>Hello <a href=\"http://x.org/\">x.org</a> and <img src=\"cid:a@b\" alt=\"pic\"></p>\r\n",  // 0
    "<script>",                                                             // 1 opened, never closed
    "<a x=\"",                                                              // 2 an unclosed attribute
    "<iframe>",                                                             // 3
    "<style>",                                                              // 4
    "<!",                                                                   // 5
    "<p onclick=x>t</p>",                                                   // 6
    "<a href=http://x>y</a>",                                               // 7 many links to block
    "<img alt=a src=http://x/p.gif>",                                       // 8 many pictures that are not shown
    "<",                                                                    // 9
    "<img alt=\"a\" src=\"http://x/p.gif\" width=\"600\" height=\"300\">",  // 10 quoted pictures not shown
    "<a href=\"https://x.org/a?b=1\" title=\"t\">x</a> ",                   // 11 quoted links to block
    "<scr<script>x</script>ipt>",                                           // 12 a removal that makes a new element
};

void Sizes(benchmark::internal::Benchmark* b, int cases) {
  for (int c = 0; c < cases; ++c)
    for (int64_t size : {int64_t{1} << 10, int64_t{64} << 10, int64_t{4} << 20}) b->Args({c, size});
}

void BM_TextToHTML(benchmark::State& state) {
  std::string text = RepeatTo(kPlainUnits[state.range(0)], static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(modText::TextToHTML(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextToHTML)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 11); })->Unit(benchmark::kMillisecond);

void BM_MakeSafeHTML(benchmark::State& state) {
  std::string html = RepeatTo(kHtmlUnits[state.range(0)], static_cast<std::size_t>(state.range(1)));
  auto shown = [](std::string_view src) { return src.rfind("cid:", 0) == 0; };
  for (auto _ : state) benchmark::DoNotOptimize(modApplication::MakeSafeHTML(html, 1, shown));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_MakeSafeHTML)
    ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 13); })
    ->Unit(benchmark::kMillisecond);

// Link detection of the rich text boxes (web and mail addresses, header labels).
void BM_RichTextRuns(benchmark::State& state) {
  std::string text = RepeatTo(kPlainUnits[state.range(0)], static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(modText::RichTextRuns(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RichTextRuns)
    ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 11); })
    ->Unit(benchmark::kMillisecond);

void BM_HTMLToText(benchmark::State& state) {
  std::string html = RepeatTo(kHtmlUnits[state.range(0)], static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(modText::HTMLToText(html));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_HTMLToText)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 13); })->Unit(benchmark::kMillisecond);

// Script elements cut out of a page (each removal may join the text around it into a new one).
void BM_RemoveElement(benchmark::State& state) {
  std::string html = RepeatTo(kHtmlUnits[state.range(0)], static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(modText::RemoveElement(html, "script"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_RemoveElement)
    ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 13); })
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vt::ui::TuneHeapForLargeLists();  // as the client does
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
