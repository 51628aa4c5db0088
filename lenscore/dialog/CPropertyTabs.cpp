/*
 * Builds the "Properties" dialog: a notebook holding the Standard and Extension pages, plus a
 * public page that is a child of the dialog but stays hidden. Every page reads the dialog's own
 * cache_, which is declared before the page pointers and so exists before the pages are built.
 * Cancel undoes only the standard and public pages; Extension commands stay sent.
 */
#include "CPropertyTabs.h"

#include "CTabExtension.h"
#include "CTabPublicPropertis.h"
#include "CTabStandard.h"
#include "ServiceDialogLayout.h"

#include <wx/intl.h>
#include <wx/notebook.h>

CPropertyTabs::CPropertyTabs(wxWindow* parent, ILenscore& controller, const PropertyCache& cache, int32_t deviceKind)
    : wxDialog(parent, wxID_ANY, _("Properties"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      cache_(cache)
{
    tabs_ = new wxNotebook(this, wxID_ANY);
    standard_ = new CTabStandard(tabs_, controller, cache_);
    extension_ = new CTabExtension(tabs_, controller, cache_, deviceKind);
    tabs_->AddPage(standard_, _("Standard"), true);
    tabs_->AddPage(extension_, _("Extension"), false);
    // Built with the dialog and never given a tab.
    public_ = new CTabPublicPropertis(this, controller, cache_);
    public_->Hide();

    ServiceDialogLayout::Arrange(this, tabs_);

    Bind(wxEVT_BUTTON, &CPropertyTabs::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CPropertyTabs::OnCancel, this, wxID_CANCEL);
}

void CPropertyTabs::OnOk(wxCommandEvent&)
{
    // Stops the status timer so it does not keep polling the run state after the dialog ends.
    extension_->StopStatusTimer();
    EndDialog(wxID_OK);
}

void CPropertyTabs::OnCancel(wxCommandEvent&)
{
    extension_->StopStatusTimer();
    standard_->Restore();
    public_->Restore();
    EndDialog(wxID_CANCEL);
}
