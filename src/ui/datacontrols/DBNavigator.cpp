#include "DBNavigator.h"

#include <QHBoxLayout>

namespace {

const char* const cCaptions[] = {"|<", "<<",   "<",    ">",      ">>",      ">|",   "+",          "++",
                                 "-",  "Edit", "Post", "Cancel", "Refresh", "Mark", "Go to mark", "Filter"};
const char* const cHints[] = {"First",   "Prior page",    "Prior",          "Next",  "Next page", "Last",
                              "Insert",  "Append",        "Delete",         "Edit",  "Post",      "Cancel",
                              "Refresh", "Save bookmark", "Go to bookmark", "Filter"};

} // namespace

TDroqDBNavigatorButtons::TDroqDBNavigatorButtons(TDroqDBNavigator* Navigator) : QObject(Navigator) {}

TDroqDBNavigator* TDroqDBNavigatorButtons::Navigator() const { return static_cast<TDroqDBNavigator*>(parent()); }

TDroqDBNavigator::TDroqDBNavigator(QWidget* Parent) : QWidget(Parent), FButtons(new TDroqDBNavigatorButtons(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = nbFirst; i <= nbFilter; ++i) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromLatin1(cCaptions[i]));
    button->setToolTip(QString::fromLatin1(cHints[i]));
    button->setVisible(i != nbSaveBookmark && i != nbGotoBookmark);
    connect(button, &QToolButton::clicked, this, [this, i] { ClickButton(TNavigateBtn(i)); });
    layout->addWidget(button);
    FButtons->FButtons.append(button);
  }
  connect(&FLink, &TFieldDataLink::DataChange, this, &TDroqDBNavigator::UpdateButtons);
  connect(&FLink, &TFieldDataLink::StateChange, this, &TDroqDBNavigator::UpdateButtons);
  UpdateButtons();
}

void TDroqDBNavigator::ClickButton(TNavigateBtn Index) {
  bool proceed = true;
  emit OnButtonClick(FButtons, Index, &proceed);
  if (proceed)
    DoAction(Index);
}

void TDroqDBNavigator::DoAction(TNavigateBtn Index) {
  TDataSet* ds = FLink.DataSet();
  if (!ds || !ds->Active())
    return;
  switch (Index) {
  case nbFirst:
    ds->First();
    break;
  case nbPriorPage:
    ds->MoveBy(-TDroqDBNavigatorButtons::PageSize);
    break;
  case nbPrior:
    ds->Prior();
    break;
  case nbNext:
    ds->Next();
    break;
  case nbNextPage:
    ds->MoveBy(TDroqDBNavigatorButtons::PageSize);
    break;
  case nbLast:
    ds->Last();
    break;
  case nbInsert:
    ds->Insert();
    break;
  case nbAppend:
    ds->Append();
    break;
  case nbDelete:
    ds->Delete();
    break;
  case nbEdit:
    ds->Edit();
    break;
  case nbPost:
    ds->Post();
    break;
  case nbCancel:
    ds->Cancel();
    break;
  case nbRefresh:
    ds->Refresh();
    break;
  default:
    break;
  }
  UpdateButtons();
}

void TDroqDBNavigator::UpdateButtons() {
  TDataSet* ds = FLink.DataSet();
  const bool active = ds && ds->Active();
  const bool browsing = active && ds->State() == dsBrowse;
  const bool editing = active && IsWritableState(ds->State());
  const bool canModify = active && ds->CanModify();
  const auto enable = [this](TNavigateBtn b, bool on) { FButtons->Button(b)->setEnabled(on); };
  enable(nbFirst, browsing && !ds->Bof());
  enable(nbPriorPage, browsing && !ds->Bof());
  enable(nbPrior, browsing && !ds->Bof());
  enable(nbNext, browsing && !ds->Eof());
  enable(nbNextPage, browsing && !ds->Eof());
  enable(nbLast, browsing && !ds->Eof());
  enable(nbInsert, canModify && !editing);
  enable(nbAppend, canModify && !editing);
  enable(nbDelete, canModify && browsing && !(ds->Bof() && ds->Eof()));
  enable(nbEdit, canModify && browsing && !(ds->Bof() && ds->Eof()));
  enable(nbPost, editing);
  enable(nbCancel, editing);
  enable(nbRefresh, browsing);
  enable(nbSaveBookmark, browsing);
  enable(nbGotoBookmark, browsing);
  enable(nbFilter, active);
}
