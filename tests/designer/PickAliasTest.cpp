// The alias and detach dialogs' models: which names their contexts refuse, and the form they offer.

#include "PickAlias.h"
#include "PickListProperty.h"

#include <gtest/gtest.h>

// Checks alias names against the contexts behind two dialogs. The first context refuses names
// already taken, while the second accepts only names that are in its list. The detach test also
// checks that the form built for the model offers those names.
TEST(PickAliasTest, TheContextRefusesBlankAndUsedAliasesButTheDefault) {
  TPickAliasContext context;
  context.Aliases = {QStringLiteral("sales"), QStringLiteral("memory"), QStringLiteral("a\"b]")};
  context.DefaultAlias = QStringLiteral("Sales");
  struct TCase {
    const char* Alias;
    const char* Error;
  };
  // Matching ignores case and sees through brackets, so "[memory]" counts as "memory". Both
  // spellings of "sales" pass although the name is taken, because DefaultAlias is exempt.
  for (const TCase& c :
       {TCase{"", "Alias is blank"}, TCase{"  \t", "Alias is blank"}, TCase{"MEMORY", "Alias already exists"},
        TCase{"[memory]", "Alias already exists"}, TCase{"a\"b]", "Alias already exists"}, TCase{"sales", ""},
        TCase{"SALES", ""}, TCase{"memory(1)", ""}, TCase{"x\"]; --", ""}}) {
    TPickAlias model;
    model.SetAlias(QString::fromUtf8(c.Alias));
    // The leftover entry proves that Validate empties the list: a valid alias must give "", not
    // "stale".
    QStringList errors{QStringLiteral("stale")};
    context.Validate(&model, errors);
    EXPECT_EQ(errors.join(u'|'), QString::fromUtf8(c.Error)) << c.Alias;
    EXPECT_EQ(context.IsValid(&model), *c.Error == 0) << c.Alias;
  }
}

TEST(PickAliasTest, DetachOffersExactlyTheAttachedNames) {
  TSelectAttachedDatabaseContext context;
  context.Aliases = {QStringLiteral("aux"), QStringLiteral("a\"b]")};
  const std::unique_ptr<TObjectViewModel> viewModel =
      context.CreateViewModel(&TSelectAttachedDatabase::staticMetaObject);
  ASSERT_NE(viewModel, nullptr);
  auto* alias = qobject_cast<TPickListProperty*>(viewModel->GetPropertyByName(QStringLiteral("Alias")));
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->Items(), context.Aliases);
  EXPECT_EQ(alias->EditorType(), TPickListProperty::plDropDownList);
  EXPECT_EQ(context.CreateViewModel(&TPickAlias::staticMetaObject), nullptr);

  // Here the match is exact: "AUX" fails although "aux" is listed.
  for (const auto& [name, valid] : {std::pair{"aux", true}, std::pair{"a\"b]", true}, std::pair{"AUX", false},
                                    std::pair{"main", false}, std::pair{"", false}}) {
    TSelectAttachedDatabase model;
    model.SetAlias(QString::fromUtf8(name));
    EXPECT_EQ(context.IsValid(&model), valid) << name;
  }
}
