# The suite's layers: which folders each folder's code may include and link. A folder sees
# its own headers and those of the folders it USES (and, through them, the folders those
# use); nothing else of ours. The build enforces it twice: each folder's targets get only
# those include roots (build/include/<folder>/<folder> is a link to the source folder, so
# "common/registry.h" resolves only where common/ is visible), and linking a library of a
# folder outside that set stops the configuration (orva_check_layers).
#
# A new folder adds one line here, below the folders it builds on.
orva_layer(platform)
orva_layer(common USES platform)
orva_layer(msgforge)  # for integrators: nothing else of ours
orva_layer(sandbox USES platform)  # stand-in servers: the --version text, libraries otherwise
orva_layer(webpost USES common)
orva_layer(svcrunner USES common)
orva_layer(engine USES svcrunner common)
orva_layer(dialbox USES webpost common)
# The connection control dials through the dial-up caller's loop.
orva_layer(conexiones USES dialbox webpost common)
orva_layer(launcher USES engine dialbox conexiones svcrunner webpost msgforge common)
orva_layer(updater USES engine dialbox conexiones svcrunner webpost msgforge common)
orva_layer(setupdesk USES conexiones dialbox svcrunner webpost msgforge common)
orva_layer(editor USES conexiones dialbox svcrunner webpost msgforge common)
orva_layer(relayset USES conexiones dialbox svcrunner webpost msgforge common)
orva_layer(tools USES conexiones dialbox svcrunner webpost msgforge common)
# Install rules, manual pages and the Debian packages of everything above.
orva_layer(packaging USES launcher updater setupdesk editor relayset tools engine)
# Test support sees everything; tests of any folder may use it and the sandbox.
orva_layer(testing USES launcher updater setupdesk editor relayset tools engine sandbox)
