"""The registry's rows as the scripts read them: the --rows output of
tests/charsets/registry_dump.cpp, one dict per row."""
import subprocess


def read(dump):
    out = subprocess.run([dump, '--rows'], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        (kind, ident, plugin_names, least, most, icu, package, layout, ebcdic, description, names, supersets, note,
         glibc) = line.split('\t')
        words = lambda field: [] if field == '-' else field.split(' ')
        text = lambda field: None if field == '-' else field
        rows.append(dict(kind=kind, id=int(ident), plugin_names=words(plugin_names), least=int(least), most=int(most),
                         icu=text(icu), package=text(package), layout=layout, ebcdic=ebcdic == '1',
                         description=description, names=words(names), supersets=words(supersets), note=text(note),
                         glibc=text(glibc)))
    return rows
