// Text-to-HTML conversion and HTML cleaning on large and hostile inputs: both must stay
// roughly linear in the size of the text.
#include <benchmark/benchmark.h>

#include <string>

#include "core/html_text.h"

namespace {

std::string RepeatTo(const std::string& unit, std::size_t size) {
  std::string s;
  while (s.size() < size) s += unit;
  return s;
}

void BM_TextToHtmlPlain(benchmark::State& state) {
  std::string text = RepeatTo("Hello Ann, see http://x.org/a?b=1 or mail ann@x.org.\r\n", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(modText::TextToHTML(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextToHtmlPlain)->Range(1 << 10, 1 << 20);

void BM_TextToHtmlAtSigns(benchmark::State& state) {
  std::string text = RepeatTo("a@", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(modText::TextToHTML(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextToHtmlAtSigns)->Range(1 << 10, 1 << 20);

void BM_TextToHtmlLinkInLink(benchmark::State& state) {
  std::string text = RepeatTo("http://a.b/https://c.d/e@f.g ", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(modText::TextToHTML(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextToHtmlLinkInLink)->Range(1 << 10, 1 << 20);

void BM_MakeSafeHtmlHostile(benchmark::State& state) {
  const char* units[] = {"<script>", "<a x=\"", "<iframe>", "<style>", "<!", "<p onclick=x>t</p>"};
  std::string html = RepeatTo(units[state.range(1)], state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(modApplication::MakeSafeHTML(html, 1));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_MakeSafeHtmlHostile)->ArgsProduct({{1 << 12, 1 << 20}, {0, 1, 2, 3, 4, 5}});

}  // namespace

BENCHMARK_MAIN();
