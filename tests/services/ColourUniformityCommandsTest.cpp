// Colour uniformity files: what each command sends and how each answer shape
// is taken.

#include "DataFileRows.h"

namespace HandlerBench {
namespace {

// Save and show send only the source name, apply adds its type, and clear sends nothing. The ds
// upload path is asked for under colorUniformity:getUploadPath, without the ds prefix that the
// version uses.
std::vector<Row> colourUniformityRows()
{
    return {
        getRow<Dravo::GetDsColorUniformityVersion>(dravoName("GetDsColorUniformityVersion"),
                                                   "ds:colorUniformity:version", "{}", Wait::Unconditional,
                                                   R"({"version":6})", "6"),
        getRow<Dravo::GetDsColorUniformityGetUploadPath>(dravoName("GetDsColorUniformityGetUploadPath"),
                                                         "colorUniformity:getUploadPath", "{}", Wait::Unconditional,
                                                         R"("/upload/cu")", "'/upload/cu'"),
        setRow(dravoName("SetDsColorUniformitySave"), maker<Dravo::SetDsColorUniformitySave>(everySourceMember()),
               "colorUniformity:save", R"({"srcName":"HDMI 1"})", Wait::Unconditional, "0"),
        setRow(dravoName("SetDsColorUniformityShow"), maker<Dravo::SetDsColorUniformityShow>(everySourceMember()),
               "colorUniformity:show", R"({"srcName":"HDMI 1"})", Wait::Unconditional, "1"),
        setRow(dravoName("SetDsColorUniformityApply"), maker<Dravo::SetDsColorUniformityApply>(everySourceMember()),
               "colorUniformity:apply", R"({"srcName":"HDMI 1","type":"pattern"})", Wait::Unconditional, "0"),
        setRow(dravoName("DoDsColorUniformityClear"), maker<Dravo::DoDsColorUniformityClear>(),
               "colorUniformity:clear", "{}", Wait::Unconditional, "1"),
    };
}

// Runs these rows as the shared handler-table tests over the fake projector.
HANDLER_TABLE_TESTS_OVER(ColourUniformityTable, colourUniformityRows, Over::Projector)

TEST(ColourUniformityCommands, ChangesTakeOnlyZeroOrOne)
{
    // Each change command goes through the same acceptance check and is made as in the table rows.
    checkAcceptance(maker<Dravo::SetDsColorUniformitySave>(everySourceMember()));
    checkAcceptance(maker<Dravo::SetDsColorUniformityShow>(everySourceMember()));
    checkAcceptance(maker<Dravo::SetDsColorUniformityApply>(everySourceMember()));
    checkAcceptance(maker<Dravo::DoDsColorUniformityClear>());
}

TEST(ColourUniformityCommands, AnswerShapes)
{
    // The version comes from the object's "version" member and is 0 when that member is missing or
    // the answer is null. A bare number is one failure, and an array in place of the number calls
    // neither callback, with the conversion error text.
    checkShapes<Dravo::GetDsColorUniformityVersion>({
        {R"({"version":6})", "6", 1},
        {"{}", "0", 1},
        {"null", "0", 1},
        {"6", "-", 0, 1},
        {R"({"version":[6]})", "-", 0, 0, "Type is not convertible to int"},
    });
    // Null reads as an empty path. A fractional number cannot become a text, so it calls neither
    // callback.
    checkShapes<Dravo::GetDsColorUniformityGetUploadPath>({
        {"null", "''", 1},
        {R"("/upload/cu")", "'/upload/cu'", 1},
        {"1.5", "-", 0, 0, "Type is not convertible to string"},
    });
}

} // namespace
} // namespace HandlerBench
