// Test-pattern files: the "ds:testpattern:" slots and the custom
// "testPattern:" slots, what each command sends and how each answer shape is
// taken.

#include "DataFileRows.h"

namespace HandlerBench {
namespace {

// Fills all six members with fixed values, so only the location varies between uses. With an empty
// location, the location member is left out of the request, as LocationOnlyWhenGiven shows.
Dravo::CustomTestPatternFileInfo customFile(const std::string& location)
{
    Dravo::CustomTestPatternFileInfo value;
    value.idx = 7;
    value.type = "image";
    value.srcName = "USB";
    value.format = "png";
    value.name = "Grid";
    value.location = location;
    return value;
}

// From one everySourceMember value, save sends idx, srcName, name and type, while rename sends
// only idx and name. Custom rename likewise sends only idx and name from the full file info. In
// the custom slot list, a missing "empty" is shown as empty: {"idx":2,"name":"Grid"} is stored as
// "(2 Grid empty)". An entry with no members at all reads as "(-1  empty)".
std::vector<Row> testPatternFileRows()
{
    Row save = setRow(dravoName("SetDsTestPatternSave"), maker<Dravo::SetDsTestPatternSave>(everySourceMember()),
                      "ds:testpattern:save", R"({"idx":3,"srcName":"HDMI 1","name":"Ramp","type":"pattern"})",
                      Wait::Unconditional, "1");
    // This is the only row with lineFeedBeforeNul false, which is why it is built apart from the
    // list and then inserted.
    save.lineFeedBeforeNul = false;
    return {
        getRow<Dravo::GetDsTestPatternVersion>(dravoName("GetDsTestPatternVersion"), "ds:testpattern:version", "{}",
                                               Wait::Unconditional, R"({"version":2})", "2"),
        getRow<Dravo::GetDsTestPatternGetUploadPath>(dravoName("GetDsTestPatternGetUploadPath"),
                                                     "ds:testpattern:getUploadPath", "{}", Wait::Unconditional,
                                                     R"("/upload/patterns")", "'/upload/patterns'"),
        getRow<Dravo::GetDsTestPatternGetIndexList>(dravoName("GetDsTestPatternGetIndexList"),
                                                    "ds:testpattern:getIndexList", "{}", Wait::Unconditional, "[3,5]",
                                                    "[3,5]"),
        save,
        setRow(dravoName("SetDsTestPatternDelete"), maker<Dravo::SetDsTestPatternDelete>(4), "ds:testpattern:delete",
               R"({"idx":4})", Wait::Unconditional, "0"),
        setRow(dravoName("SetDsTestPatternRename"), maker<Dravo::SetDsTestPatternRename>(everySourceMember()),
               "ds:testpattern:rename", R"({"idx":3,"name":"Ramp"})", Wait::Unconditional, "1"),
        getRow<Dravo::GetCustomTestPatternIndexList>(dravoName("GetCustomTestPatternIndexList"),
                                                     "testPattern:getIndexList", "{}", Wait::Unconditional,
                                                     R"([{"idx":2,"name":"Grid"},{"idx":5,"name":"","empty":true}])",
                                                     "[(2 Grid empty),(5  empty)]"),
        getRow<Dravo::GetCustomTestPatternGetUploadPath>(dravoName("GetCustomTestPatternGetUploadPath"),
                                                         "testPattern:getUploadPath", "{}", Wait::Unconditional,
                                                         R"("/upload/custom")", "'/upload/custom'"),
        getRow<Dravo::GetCustomTestPatternFormats>(dravoName("GetCustomTestPatternFormats"),
                                                   "testPattern:getSupportedFormats", "{}", Wait::Unconditional,
                                                   R"(["png","bmp"])", "['png','bmp']"),
        setRow(dravoName("SetCustomTestPatternSave"), maker<Dravo::SetCustomTestPatternSave>(customFile("/media/usb")),
               "testPattern:save",
               R"({"idx":7,"type":"image","srcName":"USB","format":"png","name":"Grid","location":"/media/usb"})",
               Wait::Unconditional, "{}"),
        setRow(dravoName("SetCustomTestPatternDelete"), maker<Dravo::SetCustomTestPatternDelete>(7),
               "testPattern:delete", R"({"idx":7})", Wait::Unconditional, "2"),
        setRow(dravoName("SetCustomTestPatternRename"), maker<Dravo::SetCustomTestPatternRename>(customFile("")),
               "testPattern:rename", R"({"idx":7,"name":"Grid"})", Wait::Unconditional, "null"),
    };
}

// Registers the table tests for testPatternFileRows with Over::Projector.
HANDLER_TABLE_TESTS_OVER(TestPatternFileTable, testPatternFileRows, Over::Projector)

TEST(TestPatternFileCommands, DsSaveDeleteAndRenameTakeOnlyZeroOrOne)
{
    // The ds commands are built from the same values as their table rows.
    checkAcceptance(maker<Dravo::SetDsTestPatternSave>(everySourceMember()));
    checkAcceptance(maker<Dravo::SetDsTestPatternDelete>(4));
    checkAcceptance(maker<Dravo::SetDsTestPatternRename>(everySourceMember()));
}

// The custom commands take any "result" as success.
TEST(TestPatternFileCommands, CustomSetsTakeAnyResult)
{
    // These commands have no stored result, so the reader always yields "-" and every shape below
    // expects "-".
    const Reader nothing = [](const Fw::Cmd&) { return std::string("-"); };
    for (const auto& make : {maker<Dravo::SetCustomTestPatternSave>(customFile("")),
                             maker<Dravo::SetCustomTestPatternDelete>(1),
                             maker<Dravo::SetCustomTestPatternRename>(customFile(""))}) {
        // A number, a negative number, a text and null each count as one success.
        checkShapes(make, nothing, {{"2", "-", 1}, {"-1", "-", 1}, {R"("done")", "-", 1}, {"null", "-", 1}});
    }
}

// Only the save of a "ds" slot leaves out the line feed before the NUL.
TEST(TestPatternFileCommands, OnlyTheDsSaveIsSentWithoutLineFeeds)
{
    // One "0" reply serves both runs until the error reply below replaces it.
    Bench bench;
    bench.comm->replyResult(parse("0"));
    Dravo::DsSourceParams value = everySourceMember();
    value.name = "Two\nlines"; // a line feed in a text is written escaped, and stays
    const Outcome save = bench.run(std::make_shared<Dravo::SetDsTestPatternSave>(value));
    // The JSON writer escapes the line feed in the name, so the sent save text holds no raw
    // line-feed byte at all and ends directly in the NUL.
    EXPECT_EQ(save.request().text.find('\n'), std::string::npos);
    EXPECT_EQ(save.request().text.back(), '\0');
    // Decoding the parameters gives the name back with its real line feed.
    EXPECT_EQ(save.params()["name"], Json::Value("Two\nlines"));

    const Outcome rename = bench.run(std::make_shared<Dravo::SetDsTestPatternRename>(value));
    const std::string& text = rename.request().text;
    // Guards the two-character substr below against a short text.
    ASSERT_GE(text.size(), 2u);
    // The rename text ends in a line feed followed by the NUL, which the save text lacks.
    EXPECT_EQ(text.substr(text.size() - 2), std::string("\n\0", 2));

    // A failure names the text as it was sent.
    bench.comm->replyError();
    // The same save, now answered with an error.
    const Outcome failed = bench.run(std::make_shared<Dravo::SetDsTestPatternSave>(value));
    ASSERT_EQ(failed.failures, 1);
    // The failure carries the exact bytes that were sent, without a line feed, and not a
    // re-serialised copy.
    EXPECT_EQ(failed.failureRequest, failed.request().text);
    EXPECT_EQ(failed.failureRequest.find('\n'), std::string::npos);
}

TEST(TestPatternFileCommands, VersionAnswerShapes)
{
    // A missing or null version reads as 0 only when "result" is an object or null. A number, a
    // text or an array stores nothing and counts as a failure. A text version raises the int
    // conversion message.
    checkShapes<Dravo::GetDsTestPatternVersion>({
        {R"({"version":2})", "2", 1},
        {"{}", "0", 1},
        {"null", "0", 1},
        {R"({"version":null})", "0", 1},
        // No object, no version: reported as failure, never as version 0.
        {"5", "-", 0, 1},
        {R"("2")", "-", 0, 1},
        {"[2]", "-", 0, 1},
        {R"({"version":"two"})", "-", 0, 0, "Type is not convertible to int"},
    });
}

TEST(TestPatternFileCommands, ListAnswerShapes)
{
    // Only an array or null is a list. "{}" and 7 store nothing and count 0, and a text index
    // fails the int conversion.
    checkShapes<Dravo::GetDsTestPatternGetIndexList>({
        {"[3,5]", "[3,5]", 1},
        {"[]", "[]", 1},
        {"null", "[]", 1},
        {"{}", "-", 0},
        {"7", "-", 0},
        {R"(["3"])", "-", 0, 0, "Type is not convertible to int"},
    });
    // A bare string is not taken as a one-element list, and neither is an object holding "list". A
    // numeric entry fails the string conversion.
    checkShapes<Dravo::GetCustomTestPatternFormats>({
        {R"(["png","bmp"])", "['png','bmp']", 1},
        {"null", "[]", 1},
        {R"("png")", "-", 0},
        {R"({"list":["png"]})", "-", 0},
        {"[1]", "-", 0, 0, "Type is not convertible to string"},
    });
    // The slot list is no array test: a "result" that is no list is an empty
    // list.
    checkShapes<Dravo::GetCustomTestPatternIndexList>({
        {R"([{"idx":2,"name":"N"}])", "[(2 N empty)]", 1},
        {R"([{"idx":1,"name":"A","empty":false},{}])", "[(1 A),(-1  empty)]", 1},
        {"{}", "[]", 1},
        {"null", "[]", 1},
        {"5", "[]", 1},
        // An entry that is no slot is not read.
        {R"([{"idx":1},5])", "-", 0, 1},
        {R"([{"idx":"one"}])", "-", 0, 0, "Type is not convertible to int"},
    });
    // A null path stores empty text, and false converts to the text 'false'. A number is rejected
    // with the string conversion message.
    checkShapes<Dravo::GetCustomTestPatternGetUploadPath>({
        {"null", "''", 1},
        {"false", "'false'", 1},
        {"7", "-", 0, 0, "Type is not convertible to string"},
    });
}

// The names and the location go out exactly as given.
TEST(TestPatternFileCommands, LocationOnlyWhenGiven)
{
    Bench bench;
    bench.comm->replyResult(parse("0"));
    // With an empty location, exactly five members go out and no empty "location" is sent.
    const Outcome without = bench.run(std::make_shared<Dravo::SetCustomTestPatternSave>(customFile("")));
    EXPECT_EQ(without.params(), parse(R"({"idx":7,"type":"image","srcName":"USB","format":"png","name":"Grid"})"));
    const Outcome with =
        bench.run(std::make_shared<Dravo::SetCustomTestPatternSave>(customFile("../media/usb stick/ä.png")));
    EXPECT_EQ(with.params().size(), 6u);
    EXPECT_EQ(with.params()["location"], Json::Value("../media/usb stick/ä.png"));
}

} // namespace
} // namespace HandlerBench
