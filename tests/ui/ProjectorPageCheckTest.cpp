// Which URLs a projector's web page may open inside the program: the
// projector's own pages over http or https, judged on the parsed URL.

#include "app/ui/ProjectorPageCheck.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(ProjectorPageCheckTest, onlyThePagesOfTheProjectorsOwnAddressOverHttpOrHttps)
{
    const QString projector = QStringLiteral("127.0.35.2");
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        // The projector's own pages.
        {"http://127.0.35.2", true},
        {"http://127.0.35.2/", true},
        {"https://127.0.35.2/status?page=2#top", true},
        {"http://127.0.35.2:8080/config", true},
        {"HTTP://127.0.35.2/", true},
        // Another host that starts with the projector's address.
        {"http://127.0.35.2@127.0.35.99/", false},
        {"http://127.0.35.2:pw@127.0.35.99/", false},
        {"http://127.0.35.2.example.com/", false},
        {"http://127.0.35.20/", false},
        {"http://127.0.35.2x/", false},
        {"http://127.0.35.99/?127.0.35.2", false},
        {"http://127.0.35.99/127.0.35.2", false},
        // The right host behind user information: refused all the same.
        {"http://admin@127.0.35.2/", false},
        {"http://admin:secret@127.0.35.2/", false},
        {"http://@127.0.35.2/", false},
        // Other schemes, even with the projector's host.
        {"file://127.0.35.2/etc/passwd", false},
        {"ftp://127.0.35.2/", false},
        {"ws://127.0.35.2/", false},
        {"javascript:location='http://127.0.35.2/'", false},
        {"data:text/html,<p>127.0.35.2</p>", false},
        {"about:blank", false},
        // No host, or nothing at all.
        {"http:///", false},
        {"/relative/127.0.35.2", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ProjectorPageCheck().isProjectorPage(QUrl(QString::fromLatin1(c.url)), projector), c.opens);
    }
}

TEST(ProjectorPageCheckTest, aProjectorAddressThatIsNoPlainHostMatchesNothing)
{
    const QUrl page(QStringLiteral("http://127.0.35.2/"));
    const char* addresses[] = {"", " ", "127.0.35.2/", "127.0.35.2:80", "user@127.0.35.2", "http://127.0.35.2"};
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(ProjectorPageCheck().isProjectorPage(page, QString::fromLatin1(address)));
    }
    // Blanks around a stored address are not part of it.
    EXPECT_TRUE(ProjectorPageCheck().isProjectorPage(page, QStringLiteral(" 127.0.35.2 ")));
}

// What the page may fetch: anything on the projector's host, whatever the
// scheme; nothing elsewhere, nor behind user information.
TEST(ProjectorPageCheckTest, thePageFetchesFromTheProjectorsHostOnly)
{
    const QString projector = QStringLiteral("127.0.35.2");
    struct Case {
        const char* url;
        bool fetched;
    } cases[] = {
        {"http://127.0.35.2/logo.png", true},
        {"https://127.0.35.2:8443/app.js", true},
        {"ws://127.0.35.2/events", true},
        {"wss://127.0.35.2/events", true},
        {"http://127.0.35.20/logo.png", false},
        {"http://127.0.35.2.example.com/logo.png", false},
        {"ws://127.0.35.99/events", false},
        {"http://127.0.35.2@127.0.35.99/logo.png", false},
        {"http://admin@127.0.35.2/logo.png", false},
        {"file:///etc/passwd", false},
        {"data:image/png;base64,AAAA", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ProjectorPageCheck::isOnProjector(QUrl(QString::fromLatin1(c.url)), projector), c.fetched);
    }
    EXPECT_FALSE(ProjectorPageCheck::isOnProjector(QUrl(QStringLiteral("http://127.0.35.2/")), QStringLiteral("")));
}

} // namespace
