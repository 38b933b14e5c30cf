// Price ticks: the tick table a symbol uses by its market type, and stepping a price by the table's
// ranges in every market, on each range bound in both directions, in the last range and off the grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/PriceTicks.h"

namespace {

constexpr double kLow = -99999.0;
constexpr double kHigh = 999999.0;

// The tables the local service's jump-point answer gives (in ten-thousandths).
JumpPointEntry StockTable() {
    return {
        u"01",
        {{kLow, 10, 100}, {10, 50, 500}, {50, 100, 1000}, {100, 500, 5000}, {500, 1000, 10000}, {1000, kHigh, 50000}}};
}
JumpPointEntry FuturesTable() { return {u"TX", {{kLow, kHigh, 10000}}}; }
JumpPointEntry OptionsTable() {
    return {u"TXO", {{kLow, 10, 1000}, {10, 50, 5000}, {50, 500, 10000}, {500, 1000, 50000}, {1000, kHigh, 100000}}};
}

std::string Step(const JumpPointEntry* table, double price, bool up) {
    const int tick = shell::TickForPrice(table, price, up);
    return shell::StepPriceText(price, tick, up, shell::LowestPrice(table)).ToUtf8();
}

TEST(PriceTicksTest, StepsByTheRangeThePriceIsInOnEveryBoundAndInEveryMarket) {
    const JumpPointEntry stock = StockTable();
    const JumpPointEntry futures = FuturesTable();
    const JumpPointEntry options = OptionsTable();
    const JumpPointEntry fromOne{u"01", {{1, 10, 100}, {10, kHigh, 500}}};
    const JumpPointEntry spread{u"SP", {{-1, 0, 100}, {0, kHigh, 500}}};
    struct Case {
        const JumpPointEntry* table;
        double price;
        const char* up;
        const char* down;
    } cases[] = {
        // Stocks: a price on a bound steps up by the range above it and down by the range below.
        {&stock, 9.99, "10.00", "9.98"},
        {&stock, 10, "10.05", "9.99"},
        {&stock, 10.05, "10.10", "10.00"},
        {&stock, 49.95, "50.00", "49.90"},
        {&stock, 50, "50.1", "49.95"},
        {&stock, 100, "100.5", "99.9"},
        {&stock, 500, "501", "499.5"},
        {&stock, 1000, "1005", "999"},
        // The last range reaches up to the table's end.
        {&stock, 1234, "1235", "1230"},
        {&stock, 99995, "100000", "99990"},
        // Off the tick grid: to the neighbouring grid point in the direction asked.
        {&stock, 10.03, "10.05", "10.00"},
        {&stock, 10.07, "10.10", "10.05"},
        {&stock, 49.97, "50.00", "49.95"},
        {&stock, 123.42, "123.5", "123.0"},
        // Below 0 the first range goes on down to the table's open bound: zero steps down to -0.01, a
        // negative price on the grid steps by the tick, one off the grid (or just off it by the binary
        // rounding of its text) to its neighbours, as a positive price does.
        {&stock, 0, "0.01", "-0.01"},
        {&stock, 0.01, "0.02", "0.00"},
        {&stock, -0.03, "-0.02", "-0.04"},
        {&stock, -0.035, "-0.03", "-0.04"},
        {&stock, -0.0299999999, "-0.02", "-0.04"},
        {&stock, -12.34, "-12.33", "-12.35"},
        // The lowest price is the floor: the table's lowest bound, the open one of a service table
        // included, and a price below it (typed in) steps to it either way.
        {&stock, kLow, "-99998.99", "-99999.00"},
        {&stock, -100000, "-99999.00", "-99999.00"},
        {&fromOne, 1, "1.01", "1.00"},
        {&fromOne, 0.5, "1.00", "1.00"},
        {&spread, -0.99, "-0.98", "-1.00"},
        {&spread, -1, "-0.99", "-1.00"},
        {&spread, -1.5, "-1.00", "-1.00"},
        {&spread, 0, "0.05", "-0.01"},
        // Futures: one range, whole points.
        {&futures, 17000, "17001", "16999"},
        {&futures, 17000.4, "17001", "17000"},
        // Options.
        {&options, 9.9, "10.0", "9.8"},
        {&options, 10, "10.5", "9.9"},
        {&options, 50, "51", "49.5"},
        {&options, 500, "505", "499"},
        {&options, 1000, "1010", "995"},
        {&options, 0, "0.1", "-0.1"},
        {&options, -0.25, "-0.2", "-0.3"},
        // No table: 0.01, and no floor.
        {nullptr, 12.345, "12.35", "12.34"},
        {nullptr, 7, "7.01", "6.99"},
        {nullptr, 0.005, "0.01", "0.00"},
        {nullptr, -0.5, "-0.49", "-0.51"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Step(c.table, c.price, true), c.up) << c.price;
        EXPECT_EQ(Step(c.table, c.price, false), c.down) << c.price;
    }
}

TEST(PriceTicksTest, DigitsFollowTheTickAndAnUnusableTickStepsByTheDefault) {
    struct Case {
        int tick;
        double price;
        const char* up;
    } cases[] = {
        {10000, 1234, "1235"}, {5000, 10, "10.5"}, {2500, 10, "10.25"}, {500, 10, "10.05"}, {250, 10, "10.025"},
        {50, 1, "1.005"},      {25, 1, "1.0025"},  {5, 1, "1.0005"},    {0, 1, "1.01"},     {-100, 1, "1.01"},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::StepPriceText(c.price, c.tick, true).ToUtf8(), c.up) << c.tick;
    // A range whose step is missing from the table steps by 0.01; a price outside every range too.
    const JumpPointEntry broken{u"01", {{0, 10, 0}}};
    EXPECT_EQ(shell::TickForPrice(&broken, 5, true), kDefaultPriceTick);
    EXPECT_EQ(shell::TickForPrice(&broken, 20, false), kDefaultPriceTick);
    // The lowest price of a table: its lowest bound as stored, below 0 too; none without a table.
    EXPECT_EQ(shell::LowestPrice(nullptr), kNoPriceFloor);
    EXPECT_EQ(shell::LowestPrice(&broken), 0.0);
    const JumpPointEntry stock = StockTable();
    EXPECT_EQ(shell::LowestPrice(&stock), kLow);
    const JumpPointEntry fromTwo{u"01", {{5, 10, 100}, {2, 5, 100}}};
    EXPECT_EQ(shell::LowestPrice(&fromTwo), 2.0);
    const JumpPointEntry empty{u"01", {}};
    EXPECT_EQ(shell::LowestPrice(&empty), kNoPriceFloor);
    // A price that cannot be stepped leaves nothing to show.
    EXPECT_TRUE(shell::StepPriceText(1e15, 100, true).IsEmpty());
}

TEST(PriceTicksTest, TheTableNameFollowsTheMarketTypeAndTheSymbol) {
    JumpPointTables tables;
    tables.FutureJumpPoints = {FuturesTable(), {u"MTX", {{kLow, kHigh, 10000}}}};
    tables.OptionJumpPoints = {OptionsTable()};
    struct Case {
        const char16_t* symbol;
        const char16_t* type;
        const char* rule;
    } cases[] = {
        {u"AU9901", u"0600", "06GD"},
        {u"1234", u"06AA", "06"},
        {u"2330", u"010H", "010H"},
        {u"2330", u"010G", "010G"},
        {u"2330", u"0100", "01"},
        {u"6488", u"020H", "020H"},
        {u"6488", u"020G", "02"},
        {u"6488", u"0200", "02"},
        {u"0070", u"0702", "0702"},
        {u"0070", u"0707", "0707"},
        {u"0070", u"0705", "07"},
        {u"0801", u"0803", "0803"},
        {u"0801", u"0804", "08"},
        {u"0901", u"09ZZ", "09"},
        // Futures: the first two characters, three for MTX, "Stock" without such a table, "ETF" for
        // sub-type 07 whatever the prefix.
        {u"TXF*", u"0300", "TX"},
        {u"MT*XF", u"0300", "MTX"},
        {u"ZEF", u"0300", "Stock"},
        {u"TXF", u"0307", "ETF"},
        // Options: the first three characters, "TXO" for anything that begins with TX.
        {u"TXO17000C4", u"0400", "TXO"},
        {u"TX1*17000C", u"0400", "TXO"},
        {u"TEO1700", u"0400", "Stock"},
        // No market type, or another market: no table.
        {u"1101", u"", ""},
        {u"1101", u"0500", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::TickRuleFor(c.symbol, c.type, tables).ToUtf8(), c.rule) << CString(c.symbol).ToUtf8();
    }
}

}  // namespace
