#pragma once
// CViewGraphDlg: "View Graph": up to 30 graphs chosen from the fields of a
// capture run (Results), the declared graphs or a saved chart's graph files
// (Charts), saved as a named chart (Save) or shown as "[New Chart]" (View)
// in the chart window. Runs are kept by their serial and looked up in the
// registry whenever they are used, so a run cleared meanwhile is skipped.
// GUI thread only.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class CaptureSet;
class CViewChart;
class CViewChartDrv;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

class CViewGraphDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxFields = 30;
    static constexpr const char* kDeclaredGraphs = "[Declared Graphs]";
    static constexpr const char* kNewChart = "[New Chart]";

    // `set`: the run to preselect (null: Charts mode).
    explicit CViewGraphDlg(CaptureSet* set, QWidget* parent = nullptr);

    void SetOptions(int runMode, bool listAll);
    // The chart window used by Save and View; the navigation item "Chart" by default.
    static void SetChartWindowProvider(std::function<CViewChart*()> provider);

    void OnResultsMode();
    void OnChartsMode();
    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void OnSave();
    void OnView();
    // The new chart (mode 0 Save, 1 View), or null after its message.
    CViewChartDrv* CreateChart(int mode);

    QComboBox* RunBox() const { return m_runs; }
    QComboBox* FormatBox() const { return m_formats; }
    QComboBox* SourceBox() const { return m_sources; }
    QComboBox* NameBox() const { return m_name; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QTreeWidget* FieldList() const { return m_fields; }
    QTreeWidget* SelectedList() const { return m_selected; }
    QCheckBox* ShowEmpty() const { return m_showEmpty; }

protected:
    void showEvent(QShowEvent* event) override;
    bool AddRow(int row);
    // CreateChart; `toLastData` then moves the chart to its last data too (View
    // in run mode), before the chart is painted.
    CViewChartDrv* BuildChart(int mode, bool toLastData);
    void FillFieldsFromFormat();
    void FillFieldsFromSource();
    void OnRunChosen();
    void OnChartNameChosen();
    bool m_listAll = false;
    int m_runMode = 0;
    QRadioButton* m_results;
    QRadioButton* m_charts;
    QComboBox* m_runs;
    QComboBox* m_formats;
    QComboBox* m_sources;
    QComboBox* m_name;
    QLineEdit* m_comment;
    QTreeWidget* m_fields;
    QTreeWidget* m_selected;
    QCheckBox* m_showEmpty;
    int32_t m_preselected = 0;   // run serial, 0 none
    bool m_opened = false;
};
