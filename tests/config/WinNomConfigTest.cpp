#include "ConfigTestSupport.h"

#include "app/FinSession.h"
#include "framework/DesktopLabel.h"

// The dialog opens with WinMain::NomConfig, all of it selected, and holds the interface busy.
class NomConfigFixture : public ConfigFixture {
protected:
    class WinNomConfig* d = nullptr;
    void Open(const QString& prefill) {
        w->NomConfig = prefill;
        Fncts::DrapMenu = true;
        d = WinNomConfig();
        d->Show();
        beeps = 0;
    }
    void TearDown() override {
        if (d && !d->HasClosed()) d->PushButtAnnul_Pressed();
        ConfigFixture::TearDown();
    }
};

TEST_F(NomConfigFixture, PrefillSaveAndCancel) {
    Open(QStringLiteral("  Maison "));
    EXPECT_EQ(d->EditFieldNomConfig->Text(), QStringLiteral("  Maison "));
    EXPECT_EQ(d->EditFieldNomConfig->SelectionLength(), 9);
    EXPECT_FALSE(Fncts::DrapMenu);
    EXPECT_TRUE(d->DrapMovableModal);
    EXPECT_TRUE(d->PushButtEnreg->Enabled());

    // Any close but the buttons is refused with a beep.
    EXPECT_FALSE(d->Close());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(d->Visible());

    d->PushButtEnreg_Pressed();
    EXPECT_EQ(w->NomConfig, QStringLiteral("  Maison "));
    EXPECT_TRUE(d->HasClosed());
    EXPECT_TRUE(Fncts::DrapMenu);
    EXPECT_NE(WinNomConfig(), d);  // a fresh dialog next time

    Open(QStringLiteral("Travail"));
    d->PushButtAnnul_Pressed();
    EXPECT_EQ(w->NomConfig, QString());
    EXPECT_TRUE(Fncts::DrapMenu);
}

// A name is one line of at most 28 characters: line breaks and other control characters are
// removed with a beep, a longer name is cut with a beep; an empty field disables Save.
TEST_F(NomConfigFixture, NameRules) {
    const QString n28 = QString(28, QLatin1Char('x'));
    const struct {
        QString typed, kept;
        int beeps;
    } cases[] = {
        {n28, n28, 0},
        {QString(40, QLatin1Char('y')), QString(28, QLatin1Char('y')), 1},
        {QStringLiteral("a\nb"), QStringLiteral("ab"), 1},
        {QStringLiteral("x\r\nDossier Cible :@: Vol:"), QStringLiteral("xDossier Cible :@: Vol:"), 1},
        {QStringLiteral("a\tb\x01") + QChar(0x2028) + QChar(0x85) + QChar(0x2029), QStringLiteral("ab"), 1},
        {QStringLiteral("Été & co"), QStringLiteral("Été & co"), 0},
        {QString::fromUtf8("😀") + QString(30, QLatin1Char('z')), QString::fromUtf8("😀") + QString(27, QLatin1Char('z')), 1},
    };
    Open(QString());
    for (const auto& c : cases) {
        beeps = 0;
        d->EditFieldNomConfig->SetText(c.typed);
        EXPECT_EQ(d->EditFieldNomConfig->Text(), c.kept);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_TRUE(d->PushButtEnreg->Enabled());
    }
    d->EditFieldNomConfig->SetText(QString());
    EXPECT_FALSE(d->PushButtEnreg->Enabled());
    d->EditFieldNomConfig->SetText(QStringLiteral("a"));
    EXPECT_TRUE(d->PushButtEnreg->Enabled());
    EXPECT_EQ(WinNomConfig::CleanName(QStringLiteral("a\nb")), QStringLiteral("ab"));
}

// The desktop session ends while the dialog is open: it closes as Cancel and the program saves.
TEST_F(NomConfigFixture, SessionEndClosesAsCancel) {
    int saves = 0;
    FinSession::SetSauverForTests([&] { ++saves; });
    Open(QStringLiteral("Maison"));
    FinSession::Declencher();
    FinSession::SetSauverForTests({});
    EXPECT_TRUE(d->HasClosed());
    EXPECT_EQ(w->NomConfig, QString());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(beeps, 0);
}

// The covering label has its clone once the dialog has opened.
TEST_F(NomConfigFixture, CoveringLabel) {
    Open(QStringLiteral("x"));
    EXPECT_NE(d->LabBlockUI(0), nullptr);
    EXPECT_EQ(d->LabBlockUI(1)->Name(), QStringLiteral("LabBlockUI1"));
    EXPECT_TRUE(boxes.isEmpty());
}
