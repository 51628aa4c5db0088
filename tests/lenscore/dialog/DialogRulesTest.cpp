// The service dialog's rules without a window: list entries and selections, which
// controls a cache and a device get, what typed numbers become, what Default, Restore
// and the film-status callback do.
#include "ExposureTable.h"
#include "ExtensionPageModel.h"
#include "FilmStatusRelay.h"
#include "NumberEntry.h"
#include "PublicPageModel.h"
#include "ServiceDialogChoice.h"
#include "StandardPageModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A readable cache entry; the arguments go in PropertyInfo's order, then valid is true.
PropertyInfo Valid(int32_t minimum, int32_t maximum, int32_t defaultValue, int32_t current)
{
    return PropertyInfo{minimum, maximum, defaultValue, current, true};
}

// Standard entries keyed 0 to 4, with key 2 the only unreadable one; the tests below treat 0 as
// exposure, 1 as zoom, 3 as iris and 4 as gain.
PropertyCache StandardCache()
{
    PropertyCache cache{};
    cache.standard = {{0, Valid(-13, 0, -6, -9)},
                      {1, Valid(0, 10, 0, 3)},
                      {2, PropertyInfo{0, 255, 0, 0, false}},
                      {3, Valid(0, 160, 40, 85)},
                      {4, Valid(0, 255, 64, 100)}};
    return cache;
}

// A version 2 cache whose exposure is split across registers 0x0110 (high half) and 0x0111 (low
// half); high 1 and low 2 join to 0x10002 below.
PropertyCache Version2Cache(int32_t high = 0, int32_t low = 42)
{
    PropertyCache cache{};
    cache.version = 2;
    // Each listed register starts readable over 0 to 0xFFFF with value 0, and the lines below set
    // the values the page tests expect.
    for (int32_t code : {0x0001, 0x0002, 0x0110, 0x0111, 0x0116, 0x0200, 0x0280, 0x0290, 0x1000})
        cache.extension[code] = Valid(0, 0xFFFF, 0, 0);
    cache.extension[0x0001].current = 2;
    cache.extension[0x0110].current = high;
    cache.extension[0x0111].current = low;
    // 0x0280 feeds the film-status text and 0x1000 the motor text, as the extension tests show.
    cache.extension[0x0280].current = 0x02;
    cache.extension[0x1000].current = 1;
    // Gain, which the public page restores to 100.
    cache.standard[4] = Valid(0, 255, 64, 100);
    return cache;
}

// Adapts the ExposureTable functions, which return nonzero on success, to the bool callbacks the
// public page takes, each bound to one device kind.
PublicPageModel::ExposureTable TableOfKind(int32_t kind)
{
    PublicPageModel::ExposureTable table;
    table.stepCount = [kind] { return ExposureTable::StepCount(kind); };
    table.stepToExposure = [kind](int32_t step, int32_t* value) {
        return ExposureTable::StepToExposure(kind, step, value) != 0;
    };
    table.exposureToStep = [kind](int32_t value, int32_t* step) {
        return ExposureTable::ExposureToStep(kind, value, step) != 0;
    };
    return table;
}

using Control = ExtensionPageModel::Control;

// Visits every Control from 0 up to Count in enum order, so the result can be compared with
// kExposureOnly element by element.
std::vector<Control> EnabledControls(const ExtensionPageModel& model, bool automatic = false)
{
    std::vector<Control> enabled;
    for (int i = 0; i < static_cast<int>(Control::Count); ++i)
        if (model.Enabled(static_cast<Control>(i), automatic))
            enabled.push_back(static_cast<Control>(i));
    return enabled;
}

const std::vector<Control> kExposureOnly = {Control::FirmwareText, Control::ExposureEdit, Control::ExposureSet};

}  // namespace

// ---- the exposure lists -----------------------------------------------------------------

TEST(StandardExposureList, OffersTheNineFixedTimesAndSelectsCurrentMinusMinimum)
{
    // A fixed list of nine entries; a selection is an index into it.
    EXPECT_EQ(StandardPageModel::ExposureEntries(),
              (std::vector<std::string>{"143 ms", "286 ms", "429 ms", "572 ms", "715 ms", "858 ms", "1 sec", "2 sec",
                                        "4 sec"}));
    StandardPageModel model(StandardCache());
    EXPECT_TRUE(model.ExposureListEnabled());
    EXPECT_EQ(model.ExposureListSelection(), 4);  // -9 - (-13)
}

TEST(StandardExposureList, SelectsNothingForAValueBeyondItsEntries)
{
    PropertyCache cache = StandardCache();
    cache.standard[0].current = -1;  // entry 12 of a list of 9
    EXPECT_EQ(StandardPageModel(cache).ExposureListSelection(), -1);
    // With the entry unreadable, the list is disabled and nothing is selected.
    cache.standard[0].valid = false;
    StandardPageModel invalid(cache);
    EXPECT_FALSE(invalid.ExposureListEnabled());
    EXPECT_EQ(invalid.ExposureListSelection(), -1);
}

TEST(StandardExposureList, AnEntrySetsMinimumPlusIndexAndMovesTheSlider)
{
    StandardPageModel model(StandardCache());
    // Entry 2 sets exposure to -13 + 2 = -11 and reports it as a change of key 0.
    EXPECT_EQ(model.SelectExposureEntry(2), (StandardPageModel::Change{0, -11}));
    EXPECT_EQ(model.Position(0), -11);
    EXPECT_EQ(model.ExposureListSelection(), 2);
}

TEST(PublicExposureList, ShowsTheTableOfAGrayCameraInMillisecondsAndSeconds)
{
    PropertyCache cache{};
    cache.version = 1;
    // Version 1 keeps the exposure in register 0x0004.
    cache.extension[0x0004] = Valid(0, 0xFFFF, 0, 286);
    PublicPageModel model(cache, TableOfKind(2));
    ASSERT_TRUE(model.ExposureListEnabled());
    EXPECT_EQ(model.ExposureEntries(),
              (std::vector<std::string>{"5 ms", "15 ms", "30 ms", "70 ms", "143 ms", "286 ms", "429 ms", "572 ms",
                                        "715 ms", "858 ms", "1 sec", "2 sec", "3 sec", "4 sec", "5 sec", "6 sec",
                                        "7 sec", "8 sec", "9 sec", "10 sec"}));
    // 286 ms is the sixth entry of the kind 2 table.
    EXPECT_EQ(model.ExposureSelection(), 5);
}

TEST(PublicExposureList, SelectsTheFirstEntryWhenTheCachedValueHasNoStep)
{
    PropertyCache cache{};
    cache.version = 1;
    cache.extension[0x0004] = Valid(0, 0xFFFF, 0, 999);
    // 999 has no step in the kind 3 table, so the first entry is selected rather than none.
    EXPECT_EQ(PublicPageModel(cache, TableOfKind(3)).ExposureSelection(), 0);
}

TEST(PublicExposureList, JoinsTheTwoHalvesOfAVersion2Device)
{
    PublicPageModel model(Version2Cache(0, 42), TableOfKind(6));
    // Kind 6 offers 101 entries, 0 to 100 ms, so the selection equals the joined value 42.
    ASSERT_EQ(model.ExposureEntries().size(), 101u);
    EXPECT_EQ(model.ExposureEntries()[0], "0 ms");
    EXPECT_EQ(model.ExposureEntries()[100], "100 ms");
    EXPECT_EQ(model.ExposureSelection(), 42);
    // High 1 and low 2 join as 1 * 0x10000 + 2.
    EXPECT_EQ(PublicPageModel::CachedExposure(Version2Cache(1, 2)), 0x10002);
}

TEST(PublicExposureList, IsDisabledWithoutACachedExposure)
{
    PropertyCache other{};
    // Version 0x2003 has no cached exposure, so the list is empty, disabled and unselected.
    other.version = 0x2003;
    PublicPageModel model(other, TableOfKind(6));
    EXPECT_FALSE(model.ExposureListEnabled());
    EXPECT_TRUE(model.ExposureEntries().empty());
    EXPECT_EQ(model.ExposureSelection(), -1);

    PropertyCache unread = Version2Cache();
    // One unreadable half is enough to disable the list.
    unread.extension[0x0111].valid = false;
    EXPECT_FALSE(PublicPageModel(unread, TableOfKind(6)).ExposureListEnabled());
}

TEST(PublicExposureList, LabelsBelowAndFromOneSecond)
{
    EXPECT_EQ(PublicPageModel::ExposureLabel(999), "999 ms");
    // From 1000 on, whole seconds with the remainder dropped: 2500 shows as 2 sec.
    EXPECT_EQ(PublicPageModel::ExposureLabel(1000), "1 sec");
    EXPECT_EQ(PublicPageModel::ExposureLabel(2500), "2 sec");
}

// ---- which controls are enabled ---------------------------------------------------------

TEST(StandardEnabling, NoValidStandardEntryDisablesEveryControlAndDefault)
{
    PropertyCache cache{};
    // Ranges and values are present, but every valid flag is false.
    for (int32_t key = 0; key < 5; ++key)
        cache.standard[key] = PropertyInfo{0, 10, 5, 5, false};
    StandardPageModel model(cache);
    for (int32_t key = 0; key < 5; ++key)
        EXPECT_FALSE(model.Enabled(key)) << key;
    EXPECT_FALSE(model.ExposureListEnabled());
    EXPECT_FALSE(model.DefaultEnabled());
    // With nothing enabled, Default and Restore produce no changes.
    EXPECT_TRUE(model.Defaults().empty());
    EXPECT_TRUE(model.Restore().empty());

    // Default is also off for a cache with no standard entries at all.
    StandardPageModel empty(PropertyCache{});
    EXPECT_FALSE(empty.DefaultEnabled());
}

TEST(StandardEnabling, EachControlFollowsItsOwnEntry)
{
    StandardPageModel model(StandardCache());
    EXPECT_TRUE(model.Enabled(0));
    EXPECT_TRUE(model.Enabled(1));
    EXPECT_FALSE(model.Enabled(2));
    EXPECT_TRUE(model.Enabled(3));
    EXPECT_TRUE(model.Enabled(4));
    EXPECT_TRUE(model.DefaultEnabled());
    // The iris slider runs in tenths.
    EXPECT_EQ(model.Minimum(3), 0);
    // Iris 0..160 shows as 0..16 and current 85 as 8, the tenths truncated; a release at 12 sends
    // 120.
    EXPECT_EQ(model.Maximum(3), 16);
    EXPECT_EQ(model.Position(3), 8);
    EXPECT_EQ(model.ReleaseSlider(3, 12), (StandardPageModel::Change{3, 120}));
}

TEST(ExtensionEnabling, Version1KeepsOnlyTheExposureEditItsSetAndTheFirmware)
{
    PropertyCache cache{};
    cache.version = 1;
    cache.extension[0x0004] = Valid(0, 0xFFFF, 0, 300);
    // Kinds 6, 7 and 2 alike: on version 1 the kind does not widen the page.
    for (int32_t kind : {6, 7, 2}) {
        ExtensionPageModel model(cache, kind);
        EXPECT_FALSE(model.FullControls()) << kind;
        EXPECT_EQ(EnabledControls(model), kExposureOnly) << kind;
    }
    ExtensionPageModel model(cache, 6);
    EXPECT_EQ(model.FirmwareText(), "1");
    EXPECT_EQ(model.ExposureText(), "300");
    // The exposure edit takes its range from the cached register, up to 0xFFFF.
    EXPECT_EQ(model.ExposureRange().maximum, 0xFFFF);
}

TEST(ExtensionEnabling, Version2OnKinds6And7GetsTheWholePage)
{
    for (int32_t kind : {6, 7}) {
        ExtensionPageModel model(Version2Cache(), kind);
        EXPECT_TRUE(model.FullControls()) << kind;
        EXPECT_EQ(EnabledControls(model).size(), static_cast<size_t>(Control::Count)) << kind;
        // "Auto" holds the EV edit and its "Set".
        std::vector<Control> automatic = EnabledControls(model, true);
        // Every control except the two EV ones.
        EXPECT_EQ(automatic.size(), static_cast<size_t>(Control::Count) - 2) << kind;
        EXPECT_FALSE(model.Enabled(Control::EvEdit, true));
        EXPECT_FALSE(model.Enabled(Control::EvSet, true));
        EXPECT_TRUE(model.Enabled(Control::EvAuto, true));
    }
    ExtensionPageModel model(Version2Cache(), 6);
    EXPECT_EQ(model.FirmwareText(), "2");
    EXPECT_EQ(model.ExposureText(), "0");
    EXPECT_EQ(model.MotorText(), "running");
    // Film status 0x02 from register 0x0280, followed by its value as eight hex digits.
    EXPECT_EQ(model.FilmStatusText(), "Existed    Normal    0x00000002");
}

TEST(ExtensionEnabling, Version2OnOtherKindsAndOtherVersionsKeepOnlyTheExposure)
{
    // Version 2 alone is not enough; only kinds 6 and 7 get the full page.
    for (int32_t kind : {1, 2, 3, 4, 8, 9})
        EXPECT_EQ(EnabledControls(ExtensionPageModel(Version2Cache(), kind)), kExposureOnly) << kind;
    PropertyCache scanner{};
    scanner.version = 0x2003;
    ExtensionPageModel model(scanner, 6);
    EXPECT_EQ(EnabledControls(model), kExposureOnly);
    // The firmware text is the version in decimal: 0x2003 is 8195.
    EXPECT_EQ(model.FirmwareText(), "8195");
}

TEST(ExtensionTexts, FilmStatusAndMotor)
{
    // Going by these cases, 0x02 marks film present and 0x04 or 0x08 a stuck film; the raw value
    // follows as eight hex digits.
    EXPECT_EQ(ExtensionPageModel::FilmStatusText(0), "Not existed    Normal    0x00000000");
    EXPECT_EQ(ExtensionPageModel::FilmStatusText(0x02), "Existed    Normal    0x00000002");
    EXPECT_EQ(ExtensionPageModel::FilmStatusText(0x06), "Existed    Stuck    0x00000006");
    EXPECT_EQ(ExtensionPageModel::FilmStatusText(0x08), "Not existed    Stuck    0x00000008");
    EXPECT_EQ(ExtensionPageModel::MotorText(true), "running");
    EXPECT_EQ(ExtensionPageModel::MotorText(false), "stop");
    PropertyCache unread = Version2Cache();
    unread.extension[0x1000].valid = false;
    unread.extension[0x0280].valid = false;
    ExtensionPageModel model(unread, 7);
    // An unreadable motor register reads as stopped, and an unreadable film status gives empty
    // text.
    EXPECT_EQ(model.MotorText(), "stop");
    EXPECT_EQ(model.FilmStatusText(), "");
}

// ---- typed numbers ------------------------------------------------------------------------

TEST(NumberEntry, AcceptsClampsAndRefuses)
{
    // The cases below show this range as -127 to 120.
    const NumberRange level = ExtensionPageModel::kLevelRange;
    using O = NumberEntry::Outcome;
    struct Case {
        const char* text;
        O outcome;
        int32_t value;
    };
    // Surrounding spaces and one leading sign are accepted; numbers past either end clamp to it,
    // even ones too long for any integer; anything else, including hex, decimals and lone or
    // doubled signs, is refused with value 0.
    const Case cases[] = {
        {"5", O::Accepted, 5},          {" -127 ", O::Accepted, -127},   {"+120", O::Accepted, 120},
        {"121", O::Clamped, 120},       {"127", O::Clamped, 120},        {"-200", O::Clamped, -127},
        {"99999999999999999999999", O::Clamped, 120},  {"-99999999999999999999999", O::Clamped, -127},
        {"", O::Refused, 0},            {"   ", O::Refused, 0},          {"abc", O::Refused, 0},
        {"12abc", O::Refused, 0},       {"1.5", O::Refused, 0},          {"0x10", O::Refused, 0},
        {"-", O::Refused, 0},           {"+-3", O::Refused, 0},          {"1 2", O::Refused, 0},
    };
    for (const Case& c : cases) {
        NumberEntry::Result result = NumberEntry::Parse(c.text, level);
        EXPECT_EQ(result.outcome, c.outcome) << '"' << c.text << '"';
        EXPECT_EQ(result.value, c.value) << '"' << c.text << '"';
    }
    // 70000 clamps down to 0xFFFF and -1 up to 0 in a range starting at zero.
    EXPECT_EQ(NumberEntry::Parse("70000", NumberRange{0, 0xFFFF}).value, 0xFFFF);
    EXPECT_EQ(NumberEntry::Parse("-1", NumberRange{0, 0xFFFF}).value, 0);
}

// ---- Default, Restore ---------------------------------------------------------------------

TEST(StandardRestore, SetsBackOnlyWhatMovedAndDefaultMovesEveryEnabledControl)
{
    StandardPageModel model(StandardCache());
    EXPECT_TRUE(model.Restore().empty());
    // Gain to 200, and iris to 2 tenths, that is 20.
    model.ReleaseSlider(4, 200);
    model.ReleaseSlider(3, 2);
    using C = StandardPageModel::Change;
    // Restore sends back the cached values in key order and moves the sliders to them.
    EXPECT_EQ(model.Restore(), (std::vector<C>{{3, 85}, {4, 100}}));
    EXPECT_EQ(model.Position(4), 100);
    EXPECT_TRUE(model.Restore().empty());
    // Focus is disabled; zoom stands at 3, default 0; iris 8 -> 4; gain 100 -> 64.
    EXPECT_EQ(model.Defaults(), (std::vector<C>{{0, -6}, {1, 0}, {3, 40}, {4, 64}}));
    // Everything already stands at its default, so a second Defaults sends nothing.
    EXPECT_TRUE(model.Defaults().empty());
}

TEST(PublicRestore, SetsBackTheCachedGainAndAnExposureThePageChanged)
{
    PublicPageModel model(Version2Cache(0, 42), TableOfKind(6));
    EXPECT_TRUE(model.Restore().empty());
    using C = PublicPageModel::Change;
    using T = PublicPageModel::Target;
    // Each release or selection returns the change it sends.
    EXPECT_EQ(model.ReleaseGain(10), (C{T::Gain, 10}));
    EXPECT_EQ(model.SelectExposureEntry(7), (C{T::ExtExposure, 7}));
    // Exposure comes first, back to the joined cached value 42, then gain to the cached 100.
    EXPECT_EQ(model.Restore(), (std::vector<C>{{T::ExtExposure, 42}, {T::Gain, 100}}));
    EXPECT_EQ(model.ExposureSelection(), 42);
    EXPECT_EQ(model.GainPosition(), 100);
}

// ---- the film-status callback -------------------------------------------------------------

class FilmStatusRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Jobs are queued instead of run, so each test decides when the GUI-thread side happens.
        FilmStatusRelay::SetPoster([this](std::function<void()> job) { jobs_.push_back(std::move(job)); });
    }
    // Cleared so later tests do not post into a destroyed fixture.
    void TearDown() override { FilmStatusRelay::SetPoster(nullptr); }
    void RunJobs()
    {
        std::vector<std::function<void()>> jobs;
        // Swapping first means a job that posts new jobs does not change the list being run.
        jobs.swap(jobs_);
        for (auto& job : jobs)
            job();
    }
    std::vector<std::function<void()>> jobs_;
};

TEST_F(FilmStatusRelayTest, TheAnswerReachesTheReceiverOnlyThroughThePoster)
{
    std::vector<int32_t> received;
    // The ticket names this attachment for Detach.
    uint64_t ticket = FilmStatusRelay::Attach([&](int32_t value) { received.push_back(value); });
    FilmStatusRelay::OnFilmStatus(0x02);
    EXPECT_TRUE(received.empty()) << "called on the command thread";
    RunJobs();
    EXPECT_EQ(received, std::vector<int32_t>{0x02});
    FilmStatusRelay::Detach(ticket);
}

TEST_F(FilmStatusRelayTest, AnAnswerForAPageThatHasGoneIsDropped)
{
    std::vector<int32_t> first, second;
    uint64_t old = FilmStatusRelay::Attach([&](int32_t value) { first.push_back(value); });
    FilmStatusRelay::OnFilmStatus(1);  // on its way when the dialog closes
    FilmStatusRelay::Detach(old);
    FilmStatusRelay::OnFilmStatus(2);  // nobody listening: not even posted
    // Only the answer sent while a page was attached was posted.
    EXPECT_EQ(jobs_.size(), 1u);
    uint64_t now = FilmStatusRelay::Attach([&](int32_t value) { second.push_back(value); });
    RunJobs();
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty()) << "an answer already posted for the old page is not redirected";
    FilmStatusRelay::Detach(old);  // a stale ticket does not detach the new page
    FilmStatusRelay::OnFilmStatus(3);
    RunJobs();
    EXPECT_EQ(second, std::vector<int32_t>{3});
    FilmStatusRelay::Detach(now);
}

// ---- what ShowPropertyDialog opens --------------------------------------------------------

namespace {

// An open device of this kind, asked for on the GUI thread.
ServiceDialogState Ready(int32_t kind)
{
    // Meets every condition the tab dialog needs; alreadyOpen keeps its constructed value.
    ServiceDialogState state;
    state.guiThread = true;
    state.graphState = 1;
    state.deviceKind = kind;
    state.deviceOpen = true;
    state.notifySet = true;
    state.cacheSet = true;
    return state;
}

}  // namespace

TEST(ServiceDialogChoiceTest, NothingWithoutGraphNotifyTargetOrGuiThread)
{
    EXPECT_EQ(ChooseServiceDialog(Ready(6)), ServiceDialog::PropertyTabs);
    EXPECT_EQ(ChooseServiceDialog(Ready(7)), ServiceDialog::PropertyTabs);
    // Each spoiler breaks exactly one condition of Ready, and any one of them is enough for no
    // dialog.
    const std::vector<std::function<void(ServiceDialogState&)>> spoilers = {
        [](ServiceDialogState& s) { s.graphState = 0; },     [](ServiceDialogState& s) { s.notifySet = false; },
        [](ServiceDialogState& s) { s.guiThread = false; },  [](ServiceDialogState& s) { s.alreadyOpen = true; },
        [](ServiceDialogState& s) { s.cacheSet = false; },
    };
    for (size_t i = 0; i < spoilers.size(); ++i) {
        ServiceDialogState state = Ready(6);
        spoilers[i](state);
        EXPECT_EQ(ChooseServiceDialog(state), ServiceDialog::None) << i;
    }
}

TEST(ServiceDialogChoiceTest, AGenericCameraGetsItsOwnPage)
{
    ServiceDialogState generic = Ready(1);
    // Kind 1 gets the filter page without a cache or graph state 1, but not without an open
    // device.
    generic.cacheSet = false;
    generic.graphState = 3;
    EXPECT_EQ(ChooseServiceDialog(generic), ServiceDialog::FilterPage);
    generic.deviceOpen = false;
    EXPECT_EQ(ChooseServiceDialog(generic), ServiceDialog::None);
}
