# veltrane_check_opens(<root>)
# Fails the configure step where a source file outside base/ opens a file its own way, or has
# a library open one by name for it: a name from the data folder, the config folder, the
# system or the user is opened only through the helpers of base/file_system.h and
# base/atomic_write.h, which never follow a link where the programs write, never wait on a
# pipe and refuse what is not a regular file, and a library gets the bytes or the open
# descriptor. Refused are
#  - the raw opens in every spelling: open(, ::open(, open64(, openat(, creat(, fopen(,
#    freopen(, std::fopen(, the streams std::ifstream, std::ofstream, std::fstream and a QFile
#    (calls of a member named open, x.open( or x->open(, and names that only end in open,
#    Reopen( or iconv_open(, are not opens);
#  - OpenSSL's readers of a file or folder by name (BIO_new_file, PEM_read_X509(FILE*),
#    X509_LOOKUP_file, X509_STORE_set_default_paths, SSL_CTX_load_verify_locations, ...);
#  - libcurl's options that name a file (CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_COOKIEFILE,
#    ...; CURLOPT_CAINFO_BLOB takes bytes);
#  - Hunspell's dictionaries by name, libzip's archives and sources by name (zip_open,
#    zip_source_file), Qt's pictures, movies, settings and sounds by name (QImageReader,
#    QImage/QPixmap/QIcon of a path, setSource, QUrl::fromLocalFile, ...).
# A place that truly needs one (a folder to lock or flush, /dev/null, the lock query, a
# library handed the name of our own open descriptor, an option set to none) says why in a
# comment on the same line that begins "raw open:", and is let through. Comment lines, tests
# (tests/) and benches (bench/) are not looked at (the walk of cmake/LineCheck.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/LineCheck.cmake)

function(veltrane_check_opens root)
  set(id "[^A-Za-z0-9_]")
  set(call "[ \t]*\\(")
  set(opens "(open|open64|openat|openat2|creat|creat64|fopen|fopen64|freopen|freopen64)")
  set(rules
    # The raw opens: a call not of a member (".", "->") nor of a longer name; or qualified
    # as the global or std's one.
    "std::[io]?fstream"
    "(^|[^A-Za-z0-9_.:>])${opens}${call}"
    "(^|${id})(std)?::${opens}${call}"
    "(^|${id})QFile([ \t]+[A-Za-z_]|[ \t]*[({])"
    # OpenSSL's readers of files and folders by name, and of a stream (FILE*).
    "(^|${id})(BIO_new_file|BIO_read_filename|BIO_write_filename|BIO_append_filename|BIO_rw_filename)${call}"
    "(^|${id})(X509_LOOKUP_file|X509_LOOKUP_hash_dir|X509_LOOKUP_load_file|X509_LOOKUP_add_dir|X509_LOOKUP_load_store)${call}"
    "(^|${id})(X509_load_cert_file|X509_load_crl_file|X509_load_cert_crl_file)${call}"
    "(^|${id})(X509_STORE_load_locations|X509_STORE_load_file|X509_STORE_load_path|X509_STORE_load_store|X509_STORE_set_default_paths)${call}"
    "(^|${id})SSL_CTX_(load_verify_locations|load_verify_file|load_verify_dir|load_verify_store|set_default_verify_paths|set_default_verify_file|set_default_verify_dir)${call}"
    "(^|${id})SSL_(CTX_)?use_(certificate|certificate_chain|PrivateKey|RSAPrivateKey)_file${call}"
    "(^|${id})(SSL_load_client_CA_file|SSL_add_file_cert_subjects_to_stack|SSL_add_dir_cert_subjects_to_stack|OSSL_STORE_open|OSSL_STORE_open_ex|RAND_load_file|CONF_modules_load_file|NCONF_load)${call}"
    "(^|${id})(PEM_read_[A-Za-z0-9]+|d2i_[A-Za-z0-9_]+_fp)${call}"
    # libcurl's options and parts that name a file.
    "CURLOPT_(CAINFO|CAPATH|PROXY_CAINFO|PROXY_CAPATH|CRLFILE|PROXY_CRLFILE|ISSUERCERT|PROXY_ISSUERCERT|SSLCERT|PROXY_SSLCERT|SSLKEY|PROXY_SSLKEY|COOKIEFILE|COOKIEJAR|NETRC_FILE|SSH_PUBLIC_KEYFILE|SSH_PRIVATE_KEYFILE|SSH_KNOWNHOSTS|RANDOM_FILE|EGDSOCKET|HSTS|ALTSVC)([^A-Za-z0-9_]|$)"
    "(^|${id})(curl_mime_filedata|curl_formadd)${call}|CURLFORM_FILE"
    # Hunspell's dictionaries by name.
    "(^|${id})Hunspell([ \t]*>${call}|[ \t]*[({]|[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({])|(\\.|->)add_dic${call}|(^|${id})Hunspell_(create|add_dic)${call}"
    # libzip's archives and sources by name.
    "(^|${id})(zip_open|zip_source_file|zip_source_file_create)${call}"
    # Qt's readers by name: of pictures, movies, settings, fonts and sounds, and a local
    # file's address handed to whatever opens it.
    "QUrl::fromLocalFile|(^|${id})(addApplicationFont|setSource)${call}"
    "(^|${id})(QImageReader|QMovie|QSvgRenderer|QSettings|QPicture)([ \t]+[A-Za-z_][A-Za-z0-9_]*)?[ \t]*[({][ \t]*[^ \t&)}]"
    "(^|${id})(QImage|QPixmap|QIcon)([ \t]+[A-Za-z_][A-Za-z0-9_]*)?[ \t]*[({][ \t]*(\"[^:]|Q\\(|QString|[A-Za-z0-9_]*([Pp]ath|[Ff]ile|[Nn]ame)[ \t]*[,)])"
    "[A-Za-z0-9_]*([Ii]mage|[Pp]icture|[Pp]ixmap|[Ii]con)[A-Za-z0-9_]*(\\.|->)load${call}")
  # What any rule needs in a line, to look at those lines only.
  set(near "open|creat|fstream|QFile|BIO_|X509_|SSL_|OSSL_|RAND_|CONF_|PEM_|d2i_|CURL|curl_|Hunspell|add_dic|zip_|QUrl|addApplicationFont|setSource|QImage|QMovie|QSvg|QSettings|QPicture|QPixmap|QIcon|load")
  veltrane_refuse_lines(${root} NEAR "${near}" RULES ${rules} ALLOW "raw open:"
    MESSAGE "Files opened their own way (use base/file_system.h or base/atomic_write.h, or say why "
            "in a \"// raw open: ...\" comment on the line)")
endfunction()
