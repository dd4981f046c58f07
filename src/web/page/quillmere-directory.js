// A directory of issue files, as the program's DOS services look a name up in it
// (web/page_directory.h): as given, else the first file, in the order they came, whose name
// matches without regard to case (A-Z alone, as on a FAT disk).
const folded = (name) => name.replace(/[A-Z]/g, (c) => c.toLowerCase());

export function fileDirectory() {
  const files = new Map();  // name -> Uint8Array; a name written again keeps its place
  return {
    names: () => [...files.keys()],
    get: (name) => files.get(name),
    write(name, bytes) { files.set(name, bytes); },
    remove(name) { files.delete(name); },
    resolve(name) {
      if (files.has(name)) return files.get(name);
      const wanted = folded(name);
      for (const [entry, bytes] of files) if (entry.length === name.length && folded(entry) === wanted) return bytes;
      return null;
    },
  };
}
