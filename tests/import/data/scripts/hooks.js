// Every hook writes its name and arguments; none replaces the default output.
function log(name, args) {
    addGCodeLine("(" + name + " " + Array.prototype.slice.call(args).join(" ") + ")");
}
// The header gets the drawing's path; its last part stays the same anywhere.
function onImportHeader(path) { log("header", [path.split("/").pop()]); }
function onImportLayerChange() { log("layer", arguments); }
function onImportMoveUp() { log("up", arguments); }
function onImportMoveDown() { log("down", arguments); }
function onImportMoveTraverse() { log("traverse", arguments); }
function onImportMoveFeed() { log("feed", arguments); }
function onImportMoveArc() { log("arc", arguments); }
function onImportFooter() { log("footer", arguments); }
