#include <string>

#include <benchmark/benchmark.h>

#include "megaco/common/parser/znmegacodigitmap.h"

namespace {

// A map a controller may send: ten "x." positions in one alternative. Matched
// position by position with skip-or-stay branching it would take about 10^9
// steps against 30 digits; the matcher must answer well within a dialled digit.
void adversarialMap(ZnMegacoDigitMap* map)
{
    ZnMegacoDigitString s;
    znMegacoDigitStringConstruct(&s);
    for (int i = 0; i < 10; ++i) {
        ZnMegacoDigitPosition p;
        znMegacoDigitPositionConstruct(&p);
        znMegacoDigitPositionAddEvents(&p, '0', '9');
        znMegacoDigitPositionSetRepeat(&p, 1);
        znMegacoDigitStringAddPosition(&s, &p);
    }
    znMegacoDigitMapAddString(map, &s);
    znMegacoDigitStringDestruct(&s);
}

void BM_AdversarialDigitMap(benchmark::State& state)
{
    ZnMegacoDigitMap map;
    znMegacoDigitMapConstruct(&map);
    adversarialMap(&map);
    std::string dialled(static_cast<size_t>(state.range(0)), '7');
    for (auto _ : state) {
        uint32_t timer = 0;
        benchmark::DoNotOptimize(znMegacoDigitMapMatch(&map, dialled.c_str(), &timer));
    }
    znMegacoDigitMapDestruct(&map);
}
BENCHMARK(BM_AdversarialDigitMap)->Arg(10)->Arg(30)->Arg(60);

// A usual dial plan, matched digit by digit as the stack does.
void BM_DialPlanPerDigit(benchmark::State& state)
{
    ZnMegacoDigitMap map;
    znMegacoDigitMapConstruct(&map);
    for (const char* plan : {"0xxxxxxxxx", "00xxxxxxxxxxx", "1xx", "[2-8]xxxxxxx", "9xxxx"}) {
        ZnMegacoDigitString s;
        znMegacoDigitStringConstruct(&s);
        for (const char* c = plan; *c != '\0'; ++c) {
            ZnMegacoDigitPosition p;
            znMegacoDigitPositionConstruct(&p);
            if (*c == 'x') {
                znMegacoDigitPositionAddEvents(&p, '0', '9');
            } else if (*c == '[') {
                znMegacoDigitPositionAddEvents(&p, c[1], c[3]);
                c += 4;
            } else {
                znMegacoDigitPositionAddEvents(&p, *c, *c);
            }
            znMegacoDigitStringAddPosition(&s, &p);
        }
        znMegacoDigitMapAddString(&map, &s);
        znMegacoDigitStringDestruct(&s);
    }
    const std::string number = "0012345678901";
    for (auto _ : state) {
        for (size_t n = 1; n <= number.size(); ++n) {
            uint32_t timer = 0;
            benchmark::DoNotOptimize(znMegacoDigitMapMatch(&map, number.substr(0, n).c_str(), &timer));
        }
    }
    znMegacoDigitMapDestruct(&map);
}
BENCHMARK(BM_DialPlanPerDigit);

} // namespace
