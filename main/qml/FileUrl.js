// A folder or file path of this computer as a file URL for the desktop's
// opener: each part of the path is percent-encoded, so blanks, "#", "?" and
// "%" in folder names stay part of the path. A relative path is taken from
// the given working folder.
.pragma library

function fromPath(path, workingFolder) {
    var text = String(path)
    if (!text.startsWith("/"))
        text = String(workingFolder) + "/" + text
    return "file://" + text.split("/").map(encodeURIComponent).join("/")
}

// The local path of a file URL ("" for any other URL).
function toPath(url) {
    var text = String(url)
    if (!text.startsWith("file://"))
        return ""
    return decodeURIComponent(text.substring("file://".length))
}
