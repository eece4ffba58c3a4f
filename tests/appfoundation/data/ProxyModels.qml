// The proxy models as the scene sets them up: by role names, from QML.
// `people` (roles "name", "team", display text) and `patterns` ("role_ID")
// come from the test.
import QtQml 2.15
import com.tavrenna.ProxyModels 1.0

QtObject {
    id: root

    property SortFilterProxyModel byTeam: SortFilterProxyModel {
        source: people
        sortRole: "name"
        sortOrder: Qt.DescendingOrder
        filterRole: "team"
        filterString: "red"
    }
    property int byTeamCount: byTeam.count

    property SortFilterProxyModel anyRole: SortFilterProxyModel {
        source: people
        filterString: "an"
    }

    property SortFilterProxyModel unknownRole: SortFilterProxyModel {
        source: people
        filterRole: "colour"
        filterString: "."
    }

    property TestPatternFilterProxyModel selectablePatterns: TestPatternFilterProxyModel {
        sourceModel: patterns
    }

    // The names of a proxy's rows in its order, read through get().
    function names(proxy) {
        var result = [];
        for (var i = 0; i < proxy.count; ++i)
            result.push(proxy.get(i).name);
        return result.join(",");
    }

    function roleNamesOf(proxy, row) {
        return Object.keys(proxy.get(row)).sort().join(",");
    }
}
