/*
 * Tests the JSON form of `PluginResult`, the callback scripts it builds, and `readCallbackString`,
 * which splits such a script back into its parts. Hostile callback ids are checked by running the
 * scripts in a real JavaScriptCore context through the jsc API. In that context a small page
 * library records which dispatcher ran, which id it received, and any stray code that ran.
 */
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <cmath>

#include "bridge/PluginResult.h"

namespace zarvel {
namespace {

// The JSON text is parsed back so that tests compare its structure rather than its exact spelling.
Value json(const PluginResult& result)
{
    return Value::parse(result.toJSONString());
}

// With no message given, each status 0 to 9 takes its text from this table as the message, and
// keepCallback is false.
TEST(PluginResultTest, StatusTextsInOrder)
{
    const char* texts[] = {"No result", "OK", "Class not found", "Illegal access", "Instantiation error",
                           "Malformed url", "IO error", "Invalid action", "JSON error", "Error"};
    for (int status = 0; status < 10; ++status) {
        auto result = PluginResult::resultWithStatus(static_cast<CommandStatus>(status));
        EXPECT_EQ(json(result), (Value{{"status", status}, {"message", texts[status]}, {"keepCallback", false}}));
    }
}

// A default-constructed result has status 0 and a null message. A null `const char*` also gives a
// null message. An `int32_t` stays an integer in the JSON, an `ErrorObject` becomes {"code": n},
// and the cast form keeps its message unchanged.
TEST(PluginResultTest, MessagesOfEveryCreationForm)
{
    struct Row {
        const char* name;
        PluginResult result;
        Value message;
    } rows[] = {
        {"init", PluginResult(), Value()},
        {"text", PluginResult::resultWithStatus(CommandStatus::Ok, std::string("hi \"you\"")), "hi \"you\""},
        {"no text", PluginResult::resultWithStatus(CommandStatus::Ok, static_cast<const char*>(nullptr)), Value()},
        {"int", PluginResult::resultWithStatus(CommandStatus::Ok, int32_t{-3}), -3},
        {"double", PluginResult::resultWithStatus(CommandStatus::Ok, 2.5), 2.5},
        {"list", PluginResult::resultWithStatus(CommandStatus::Ok, Value::parse("[1,\"a\",null]")),
         Value::parse("[1,\"a\",null]")},
        {"dictionary", PluginResult::resultWithStatus(CommandStatus::Ok, Value{{"a", {{"b", 1}}}}),
         Value{{"a", {{"b", 1}}}}},
        {"error object", PluginResult::resultWithStatus(CommandStatus::Ok, ErrorObject{5}), Value{{"code", 5}}},
        {"cast list", PluginResult::resultWithStatus(CommandStatus::Ok, Value::array(), std::string("f")),
         Value::array()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(json(row.result)["message"], row.message) << row.name;
    EXPECT_EQ(json(PluginResult())["status"], 0);
    EXPECT_TRUE(json(PluginResult::resultWithStatus(CommandStatus::Ok, int32_t{-3}))["message"].is_number_integer());
}

// Doubles must read back bit for bit, including 1e-300 and 5e22. NaN cannot be written as JSON, so
// it becomes null.
TEST(PluginResultTest, FloatsReadBackToTheSameValueAndNonFiniteBecomesNull)
{
    for (double value : {0.1, 1.0 / 3.0, 1e-300, -123456789.123456789, 5e22}) {
        auto message = json(PluginResult::resultWithStatus(CommandStatus::Ok, value))["message"];
        EXPECT_EQ(message.get<double>(), value);
    }
    EXPECT_TRUE(json(PluginResult::resultWithStatus(CommandStatus::Ok, std::nan("")))["message"].is_null());
}

// After `setKeepCallbackAsBool(true)`, only keepCallback changes; status and message stay as they
// were.
TEST(PluginResultTest, KeepCallbackChangesOnlyThatMember)
{
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, std::string("x"));
    result.setKeepCallbackAsBool(true);
    EXPECT_EQ(json(result), (Value{{"status", 1}, {"message", "x"}, {"keepCallback", true}}));
}

// The plain form passes the JSON straight to the dispatcher. The cast form first passes the JSON
// to the named function, stores the result in `temp`, and then hands `temp` to the dispatcher.
TEST(PluginResultTest, ScriptForms)
{
    auto plain = PluginResult::resultWithStatus(CommandStatus::Ok);
    EXPECT_EQ(plain.toSuccessCallbackString("C7"),
              R"(Zarvel.callbackSuccess('C7',{"status":1,"message":"OK","keepCallback":false});)");
    EXPECT_EQ(plain.toErrorCallbackString("C7"),
              R"(Zarvel.callbackError('C7',{"status":1,"message":"OK","keepCallback":false});)");

    auto cast = PluginResult::resultWithStatus(CommandStatus::Ok, Value{{"a", 1}},
                                               std::string("window.localFileSystem._castEntry"));
    const std::string json = cast.toJSONString();
    EXPECT_EQ(cast.toSuccessCallbackString("C7"),
              "var temp = window.localFileSystem._castEntry(" + json + ");\nZarvel.callbackSuccess('C7',temp);");
    EXPECT_EQ(cast.toErrorCallbackString("C7"),
              "var temp = window.localFileSystem._castEntry(" + json + ");\nZarvel.callbackError('C7',temp);");
}

// Quotes, a closing script tag, U+2028, a newline and a backslash must all survive inside the JSON
// string. Invalid UTF-8 in the message must not make `toJSONString` throw.
TEST(PluginResultTest, HostileTextsStayInsideTheJsonString)
{
    const std::string hostile = "');alert(1);//\"</script>\u2028\n\\";
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, hostile);
    EXPECT_EQ(json(result)["message"], hostile);
    const std::string invalidUtf8 = "a\xff";
    EXPECT_NO_THROW(PluginResult::resultWithStatus(CommandStatus::Ok, invalidUtf8).toJSONString());
}

// Runs an answer script in a real script engine with a page library that records which id
// each dispatcher received; anything else the script runs shows up in `ran`.
struct AnswerRun {
    // `dispatcher` and `id` hold what the page's `Zarvel` stub last received, `ran` collects
    // everything passed to `console.log`, and `threw` records whether the answer script left an
    // exception.
    std::string dispatcher;
    std::string id;
    std::string ran;
    bool threw = false;
};

// The page is evaluated first, so the script finds `Zarvel`, `console` and `cast` already defined.
// Every value that `evaluate` returns is unreferenced, and the context is released at the end. A
// null string from the engine reads as empty text.
AnswerRun runAnswer(const std::string& script)
{
    JSCContext* context = jsc_context_new();
    const char* page = "var ran = '', got = [];"
                       "console = { log: function (t) { ran += t; } };"
                       "var Zarvel = { callbackSuccess: function (id) { got = ['success', id]; },"
                       "               callbackError: function (id) { got = ['error', id]; } };"
                       "function cast(x) { return x; }";
    g_object_unref(jsc_context_evaluate(context, page, -1));
    g_object_unref(jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size())));
    AnswerRun run;
    run.threw = jsc_context_get_exception(context) != nullptr;
    auto text = [context](const char* expression) {
        JSCValue* value = jsc_context_evaluate(context, expression, -1);
        char* chars = jsc_value_to_string(value);
        std::string result = chars ? chars : "";
        g_free(chars);
        g_object_unref(value);
        return result;
    };
    run.dispatcher = text("String(got[0])");
    run.id = text("String(got[1])");
    run.ran = text("ran");
    g_object_unref(context);
    return run;
}

// Ordinary ids appear verbatim between single quotes in both plain forms, so the page library
// receives them exactly as before.
TEST(PluginResultTest, CallbackIdsOfThePageLibraryReadAsBefore)
{
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok);
    const std::string json = result.toJSONString();
    for (std::string id : {"com.zarvel.file_12", "Camera-x_3", "C7", "debug-console_1000"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(result.toSuccessCallbackString(id), "Zarvel.callbackSuccess('" + id + "'," + json + ");");
        EXPECT_EQ(result.toErrorCallbackString(id), "Zarvel.callbackError('" + id + "'," + json + ");");
    }
}

// Every hostile id is tried with the plain and the cast result and with both dispatchers. The
// script must not throw, must reach the right dispatcher with the id unchanged, and must not run
// the injected `console.log`.
TEST(PluginResultTest, HostileCallbackIdsStayDataInEveryScriptForm)
{
    const std::string ids[] = {
        "x');console.log('INJECTED');//",
        "line\nbreak",
        "ends\r\xE2\x80\xA8\xE2\x80\xA9lines",
        "back\\');console.log('INJECTED');//",
        "\"double\" 'single'",
        "</script><script>console.log('INJECTED')</script>",
        "tab\tand\x01" "control",
    };
    auto plain = PluginResult::resultWithStatus(CommandStatus::Ok);
    auto cast = PluginResult::resultWithStatus(CommandStatus::Ok, Value{{"a", 1}}, std::string("cast"));
    for (const auto& id : ids) {
        for (const auto* result : {&plain, &cast}) {
            for (bool success : {true, false}) {
                SCOPED_TRACE(id + (success ? " success" : " error") + (result == &cast ? " cast" : ""));
                auto script = success ? result->toSuccessCallbackString(id) : result->toErrorCallbackString(id);
                auto run = runAnswer(script);
                EXPECT_FALSE(run.threw);
                EXPECT_EQ(run.dispatcher, success ? "success" : "error");
                EXPECT_EQ(run.id, id);
                EXPECT_EQ(run.ran, "");
            }
        }
    }
}

// `readCallbackString` must recover every part of each script: the id, including an empty one, the
// dispatcher kind, the status, the message, keepCallback and cast.
TEST(PluginResultTest, EveryCallbackScriptReadsBackIntoItsParts)
{
    std::vector<PluginResult> results = {
        PluginResult::resultWithStatus(CommandStatus::Ok),
        PluginResult::resultWithStatus(CommandStatus::Ok, std::string("');x();//\"\n\u2028)")),
        PluginResult::resultWithStatus(CommandStatus::Error, Value::parse(R"({"a":[1,{"b":null}],"c":"});\n"})")),
        PluginResult::resultWithStatus(CommandStatus::Ok, Value{{"a", 1}},
                                       std::string("window.localFileSystem._castFS")),
        PluginResult::resultWithStatus(CommandStatus::Ok, ErrorObject{5}),
        PluginResult(),
    };
    // Only one result sets keepCallback to true, so that both values of the flag are read back.
    results[1].setKeepCallbackAsBool(true);
    for (const auto& result : results) {
        for (std::string id : {"com.zarvel.file_12", "C7", ""}) {
            for (bool success : {true, false}) {
                SCOPED_TRACE(result.toJSONString() + " " + id + (success ? " success" : " error"));
                auto script = success ? result.toSuccessCallbackString(id) : result.toErrorCallbackString(id);
                auto parts = PluginResult::readCallbackString(script);
                ASSERT_TRUE(parts);
                EXPECT_EQ(parts->callbackId, id);
                EXPECT_EQ(parts->success, success);
                EXPECT_EQ(parts->status, static_cast<int>(result.status()));
                EXPECT_EQ(Value::parse(parts->message), result.message());
                EXPECT_EQ(parts->keepCallback, result.keepCallback());
                EXPECT_EQ(parts->cast, result.cast());
            }
        }
    }
}

// Each of these scripts must be rejected: a script wrapped in `setTimeout`, code after the call,
// JSON that is not a result, a missing final semicolon, and extra code after the cast form.
// Scripts built for ids that contain a quote, a backslash or a newline are refused as well.
TEST(PluginResultTest, OtherScriptsAndEscapedIdsDoNotReadAsCallbackScripts)
{
    const std::string json = PluginResult::resultWithStatus(CommandStatus::Ok).toJSONString();
    const std::string scripts[] = {
        "",
        "Zarvel.fireDocumentEvent('pause');",
        "setTimeout(function() { Zarvel.callbackSuccess('A'," + json + "); }, 0);",
        "Zarvel.callbackSuccess('A'," + json + "); more();",
        "Zarvel.callbackSuccess('A',{\"other\":1});",
        "Zarvel.callbackSuccess('A'," + json + ")",
        "var temp = cast(" + json + ");\nZarvel.callbackSuccess('A',temp); more();",
        PluginResult::resultWithStatus(CommandStatus::Ok).toSuccessCallbackString("it's"),
        PluginResult::resultWithStatus(CommandStatus::Ok).toSuccessCallbackString("back\\slash"),
        PluginResult::resultWithStatus(CommandStatus::Ok).toSuccessCallbackString("line\nbreak"),
        PluginResult::resultWithStatus(CommandStatus::Ok).toSuccessCallbackString("\"quoted\""),
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script);
        EXPECT_FALSE(PluginResult::readCallbackString(script));
    }
}

}  // namespace
}  // namespace zarvel
